/*
 * Runs one playlist with at most one session at a time. Most calls take mutex_, let
 * ReportFailureLocked throw a pending failure of the session, and only then do their own work.
 * Playing an item replaces the session and invalidates the input handle given out for the old one.
 * Members ending in Locked expect mutex_ to be held.
 */
#include "instance.h"

#include "engine_error.h"
#include "handle_registry.h"

namespace reel {

Session& Input::video_session() const {
  if (!session_->info().has_video)
    throw EngineError(REEL_ERROR_NO_VIDEO,
                      "input " + std::to_string(number_) + " (" + Quoted(session_->file_name()) + ") has no video");
  return *session_;
}

Instance::Instance(EngineOptions options) : options_(std::move(options)) {}

Instance::~Instance() { Close(); }

int Instance::Add(const char* file_name, const char* item_name, const ItemOptions& options) {
  if (file_name == nullptr) throw EngineError(REEL_ERROR_ARGUMENT, "the file name is null");
  if (*file_name == '\0') throw EngineError(REEL_ERROR_ARGUMENT, "the file name is empty");
  std::lock_guard lock(mutex_);
  ReportFailureLocked();
  return playlist_.Add(file_name, item_name != nullptr ? item_name : file_name, options);
}

void Instance::Clear() {
  std::lock_guard lock(mutex_);
  ReportFailureLocked();
  // The session is stopped but kept, so CurrentInput can still hand out an input for it.
  if (session_) session_->Stop();
  playlist_.Clear();
}

int Instance::Count() {
  std::lock_guard lock(mutex_);
  ReportFailureLocked();
  return playlist_.Count();
}

bool Instance::IsPlaying() {
  std::lock_guard lock(mutex_);
  ReportFailureLocked();
  return session_ && session_->IsPlaying();
}

void Instance::Play(int item_id, const ItemOptions& overrides) {
  std::lock_guard lock(mutex_);
  ReportFailureLocked();
  // The item is selected before the running session is touched, so an exception from Select leaves
  // that session playing.
  PlayLocked(playlist_.Select(item_id), overrides);
}

void Instance::Next() {
  std::lock_guard lock(mutex_);
  ReportFailureLocked();
  PlayLocked(playlist_.SelectNext(), ItemOptions{});
}

void Instance::Previous() {
  std::lock_guard lock(mutex_);
  ReportFailureLocked();
  PlayLocked(playlist_.SelectPrevious(), ItemOptions{});
}

void Instance::PlayLocked(const PlaylistItem& item, const ItemOptions& overrides) {
  // A call that found the instance just before it was destroyed starts nothing.
  if (closed_) throw EngineError(REEL_ERROR_HANDLE, "the instance has been destroyed");
  // The old session goes first, so two never play together. If the new one's constructor throws,
  // session_ stays empty and CurrentInput reports that nothing has been played.
  DropSessionLocked();
  session_ = std::make_shared<Session>(item, Merge(item.options, overrides), options_, controls_);
}

void Instance::Pause() {
  std::lock_guard lock(mutex_);
  ReportFailureLocked();
  if (session_) session_->TogglePause();
}

void Instance::Stop() {
  std::lock_guard lock(mutex_);
  ReportFailureLocked();
  if (session_) session_->Stop();
}

ReelInput* Instance::CurrentInput() {
  std::lock_guard lock(mutex_);
  ReportFailureLocked();
  if (closed_) throw EngineError(REEL_ERROR_HANDLE, "the instance has been destroyed");
  if (!session_) throw EngineError(REEL_ERROR_NOT_PLAYING, "nothing has been played yet");
  // A handle the caller freed is not handed out again; the session gets a new one.
  if (input_ == nullptr || !Handles().Contains(input_))
    input_ = Handles().AddInput([&](std::uintptr_t number) { return std::make_shared<Input>(session_, number); });
  return input_;
}

void Instance::SetVolume(int volume) {
  if (volume < 0 || volume > 200)
    throw EngineError(REEL_ERROR_ARGUMENT, "volume " + std::to_string(volume) + " is out of range (0 to 200)");
  // Needs no lock, as the volume is atomic. The controls are handed to each new session, so the
  // setting carries over from one item to the next.
  controls_->volume.store(volume);
}

// A failure on the playing session's threads ended that playback; the first call on
// the instance after it says so, once, and does nothing else.
void Instance::ReportFailureLocked() {
  if (!session_) return;
  if (std::optional<std::string> failure = session_->TakeFailure()) throw EngineError(REEL_ERROR_INTERNAL, *failure);
}

void Instance::DropSessionLocked() {
  // The handle is removed before the session stops, so it no longer leads callers to a session
  // being ended.
  if (input_ != nullptr) Handles().Remove(input_);
  input_ = nullptr;
  // Stopped explicitly because an Input still in use may share the session and outlive the reset
  // below.
  if (session_) session_->Stop();
  session_.reset();
}

void Instance::Close() {
  std::lock_guard lock(mutex_);
  // Set under the same lock that PlayLocked runs under, so no session can start after this one is
  // dropped. A second Close, as from the destructor, finds nothing left to drop.
  closed_ = true;
  DropSessionLocked();
}

}  // namespace reel
