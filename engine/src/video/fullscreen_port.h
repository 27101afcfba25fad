// Full-screen requests from the caller's threads to a session's video output.
// An SDL window may only be touched by its presenting thread, so a request waits
// until that thread has carried it out; the null output switches at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace reel {

class FullscreenPort {
 public:
  // needs_presenter: requests are carried out by Serve on the presenting thread.
  explicit FullscreenPort(bool needs_presenter) : needs_presenter_(needs_presenter) {}

  // Both return once the switch is done; EngineError(REEL_ERROR_NOT_PLAYING) once closed.
  void Set(bool on);
  void Toggle();
  bool Get() const;

  // Presenting thread: carries out the waiting requests. switch_to(target) performs
  // the switch and returns the state the output is in afterwards.
  void Serve(const std::function<bool(bool target)>& switch_to);
  // Presenting thread: the viewer switched the window over by hand.
  void Report(bool on);
  // The output is gone: waiting and later requests fail, Get says false.
  void Close();
  // The window was not to be had and the null output took its place: waiting and
  // later requests are carried out at once, as the null output's own state.
  void ServeDirectly();
  // A window came after all (late): requests wait for the presenting thread again,
  // and the window is first switched to the state the host asked for meanwhile.
  void ServeByPresenter();

 private:
  enum class Kind { kSet, kToggle };
  struct Request {
    Kind kind;
    bool on;
    std::uint64_t ticket;
  };
  void Submit(Kind kind, bool on);

  mutable std::mutex mutex_;
  bool needs_presenter_;
  std::condition_variable served_changed_;
  std::deque<Request> pending_;
  std::uint64_t next_ticket_ = 1;
  std::uint64_t served_ = 0;
  bool state_ = false;
  bool closed_ = false;
};

}  // namespace reel
