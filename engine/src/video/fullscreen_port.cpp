/*
 * Carries full-screen switches from calling threads to the presenting thread and makes each caller
 * wait for its own. When a presenter is needed, Submit queues a numbered request and sleeps until
 * Serve has raised served_ to that number; otherwise it changes state_ itself. Close wakes the
 * callers still waiting, and they throw.
 */
#include "video/fullscreen_port.h"

#include "api/engine_error.h"

namespace reel {
namespace {

[[noreturn]] void NoOutput() {
  throw EngineError(REEL_ERROR_NOT_PLAYING, "the video output has closed: playback has stopped or ended");
}

}  // namespace

void FullscreenPort::Set(bool on) { Submit(Kind::kSet, on); }
void FullscreenPort::Toggle() { Submit(Kind::kToggle, false); }

bool FullscreenPort::Get() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void FullscreenPort::Submit(Kind kind, bool on) {
  std::unique_lock lock(mutex_);
  if (closed_) NoOutput();
  if (!needs_presenter_) {
    state_ = kind == Kind::kSet ? on : !state_;
    return;
  }
  const std::uint64_t ticket = next_ticket_++;
  pending_.push_back(Request{kind, on, ticket});
  served_changed_.wait(lock, [&] { return closed_ || served_ >= ticket; });
  // Tells the two reasons for waking apart: a request served just before the close still succeeds.
  if (served_ < ticket) NoOutput();
}

void FullscreenPort::Serve(const std::function<bool(bool)>& switch_to) {
  std::unique_lock lock(mutex_);
  while (!pending_.empty()) {
    const Request request = pending_.front();
    pending_.pop_front();
    // A toggle is resolved only now, against the state left by the requests before it.
    const bool target = request.kind == Kind::kSet ? request.on : !state_;
    // Released so that switch_to may call Report, which takes mutex_, and callers can queue more
    // meanwhile.
    lock.unlock();
    const bool now = switch_to(target);
    lock.lock();
    state_ = now;
    served_ = request.ticket;
    served_changed_.notify_all();
  }
}

void FullscreenPort::Report(bool on) {
  std::lock_guard lock(mutex_);
  state_ = on;
}

void FullscreenPort::ServeDirectly() {
  std::lock_guard lock(mutex_);
  needs_presenter_ = false;
  for (const Request& request : pending_) {
    // From windowed, a waiting set-on followed by a toggle ends windowed again.
    state_ = request.kind == Kind::kSet ? request.on : !state_;
    served_ = request.ticket;
  }
  pending_.clear();
  served_changed_.notify_all();
}

void FullscreenPort::ServeByPresenter() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  needs_presenter_ = true;
  // A window opens windowed: a request of the port's own, which nobody waits for.
  if (state_) pending_.push_back(Request{Kind::kSet, true, next_ticket_++});
}

void FullscreenPort::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  state_ = false;
  pending_.clear();
  served_changed_.notify_all();
}

}  // namespace reel
