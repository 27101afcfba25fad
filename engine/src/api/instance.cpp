#include "api/instance.h"

#include <optional>

#include "api/engine_error.h"
#include "api/handle_registry.h"

namespace reel {

Session& Input::video_session() const {
  const MediaInfo& info = session_->info();
  if (!info.has_video) {
    const std::string input = "input " + std::to_string(number_) + " (" + Quoted(session_->file_name()) + ")";
    // A file whose video is there but cannot be played says why.
    throw EngineError(REEL_ERROR_NO_VIDEO, info.unplayable_video.empty() ? input + " has no video"
                                                                          : input + ": " + info.unplayable_video);
  }
  return *session_;
}

Instance::Instance(EngineOptions options) : options_(std::move(options)) {}

Instance::~Instance() { Close(); }

int Instance::Add(const char* file_name, const char* item_name, const ItemOptions& options) {
  if (file_name == nullptr) throw EngineError(REEL_ERROR_ARGUMENT, "the file name is null");
  if (*file_name == '\0') throw EngineError(REEL_ERROR_ARGUMENT, "the file name is empty");
  return owner_.Call([&] {
    ReportFailure();
    return playlist_.Add(file_name, item_name != nullptr ? item_name : file_name, options);
  });
}

void Instance::Clear() {
  owner_.Call([&] {
    ReportFailure();
    CancelOpening(REEL_ERROR_OPEN, "the playlist was cleared while it was opening");
    StopSession();
    playlist_.Clear();
  });
}

int Instance::Count() {
  return owner_.Call([&] {
    ReportFailure();
    return playlist_.Count();
  });
}

bool Instance::IsPlaying() {
  return owner_.Call([&] {
    ReportFailure();
    return session_ && session_->IsPlaying();
  });
}

void Instance::Play(int item_id, const ItemOptions& overrides) {
  PlayFound([item_id](const Playlist& playlist) -> const PlaylistItem& { return playlist.Find(item_id); }, overrides);
}

void Instance::Next() {
  PlayFound([](const Playlist& playlist) -> const PlaylistItem& { return playlist.FindNext(); }, ItemOptions{});
}

void Instance::Previous() {
  PlayFound([](const Playlist& playlist) -> const PlaylistItem& { return playlist.FindPrevious(); }, ItemOptions{});
}

void Instance::PlayFound(const std::function<const PlaylistItem&(const Playlist&)>& find, const ItemOptions& overrides) {
  auto cancellation = std::make_shared<Cancellation>();
  std::optional<PlaylistItem> item;
  OpenRequest request;
  owner_.Call([&] {
    // A call that found the instance just before it was destroyed starts nothing.
    if (closed_) throw EngineError(REEL_ERROR_HANDLE, "the instance has been destroyed");
    ReportFailure();
    item = find(playlist_);
    const ItemOptions options = Merge(item->options, overrides);
    request.file_name = item->file_name;
    request.want_video = options.video.value_or(true);
    request.want_audio = options.audio.value_or(true);
    request.network = options.network.value_or(options_.network);
    request.timeout = std::chrono::milliseconds(options_.open_timeout_ms);
    request.cancellation = cancellation;
    CancelOpening(REEL_ERROR_OPEN, "another play replaced it while it was opening");
    opening_ = cancellation;
  });

  std::optional<MediaFile> media;
  try {
    media.emplace(request);
  } catch (...) {
    owner_.Call([&] {
      if (opening_ == cancellation) opening_.reset();
    });
    throw;
  }

  owner_.Call([&] {
    if (opening_ == cancellation) opening_.reset();
    if (cancellation->cancelled()) throw cancellation->Error(item->file_name);
    // One window and one device at a time: what plays stops before the new session
    // starts, and is joined by the reaper meanwhile.
    StopSession();
    auto started = std::make_shared<Session>(*item, std::move(*media), options_, controls_, events_);
    DropSession();
    session_ = std::move(started);
    session_reads_ = cancellation;
    playlist_.MakeCurrent(item->id);
  });
}

void Instance::Pause() {
  owner_.Call([&] {
    ReportFailure();
    if (session_) session_->TogglePause();
  });
}

void Instance::Stop() {
  owner_.Call([&] {
    ReportFailure();
    CancelOpening(REEL_ERROR_OPEN, "playback was stopped while it was opening");
    StopSession();
  });
}

ReelInput* Instance::CurrentInput() {
  return owner_.Call([&] {
    ReportFailure();
    if (closed_) throw EngineError(REEL_ERROR_HANDLE, "the instance has been destroyed");
    if (!session_) throw EngineError(REEL_ERROR_NOT_PLAYING, "nothing has been played yet");
    // A handle the caller freed is not handed out again; the session gets a new one.
    if (input_ == nullptr || !Handles().Contains(input_))
      input_ = Handles().AddInput([&](std::uintptr_t number) { return std::make_shared<Input>(session_, number); });
    return input_;
  });
}

void Instance::SetVolume(int volume) {
  if (volume < 0 || volume > 200)
    throw EngineError(REEL_ERROR_ARGUMENT, "volume " + std::to_string(volume) + " is out of range (0 to 200)");
  controls_->volume.store(volume);
}

// A failure on the playing session's threads ended that playback; the first call on
// the instance after it says so, once, and does nothing else.
void Instance::ReportFailure() {
  if (!session_) return;
  if (std::optional<std::string> failure = session_->TakeFailure()) throw EngineError(REEL_ERROR_INTERNAL, *failure);
}

void Instance::CancelOpening(int code, const std::string& reason) {
  if (opening_) opening_->Cancel(code, reason);
  opening_.reset();
}

// A network read blocked in FFmpeg gives up only through the interrupt callback.
// The session keeps its state for its input; its threads go to the reaper.
void Instance::StopSession() {
  if (session_reads_) session_reads_->Cancel(REEL_ERROR_OPEN, "playback was stopped");
  if (session_) {
    session_->Stop();
    reaper_.Post([session = session_]() mutable {
      session->Join();
      session.reset();  // an input handle may keep it: its threads are gone either way
    });
  }
}

void Instance::DropSession() {
  if (input_ != nullptr) Handles().Remove(input_);
  input_ = nullptr;
  StopSession();
  session_.reset();
  session_reads_.reset();
}

void Instance::Close() {
  owner_.Call([&] {
    closed_ = true;
    CancelOpening(REEL_ERROR_HANDLE, "the instance was destroyed while it was opening");
    DropSession();
  });
  events_->Close();
}

}  // namespace reel
