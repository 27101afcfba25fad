// What an instance tells its host without being asked: one queue per instance,
// filled by its sessions' threads and emptied by libreel_event_wait (reel.h has the
// kinds and their order).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace reel {

struct Event {
  int type = 0;                // REEL_EVENT_
  int code = 0;                // REEL_EVENT_ERROR: a REEL_ERROR_ code
  std::int64_t time_ms = 0;    // the playback time when it happened
  int width = 0;               // REEL_EVENT_VIDEO_SIZE
  int height = 0;
  std::string message;         // REEL_EVENT_ERROR: what went wrong
};

class EventQueue {
 public:
  // A host that never reads keeps at most this many; the oldest go first.
  static constexpr std::size_t kMaxEvents = 1024;

  void Post(Event event);
  // The next event, waiting up to timeout for one (real time: the host's own wait).
  std::optional<Event> Wait(std::chrono::milliseconds timeout);
  // Releases waiters; later posts are dropped and waits return at once.
  void Close();
  // Keeps the text of the event last handed to the host, until the next one.
  const char* Hold(std::string message);

 private:
  std::mutex mutex_;  // guards all below; takes no other lock
  std::condition_variable posted_;
  std::deque<Event> events_;
  bool closed_ = false;
  std::string held_;
};

}  // namespace reel
