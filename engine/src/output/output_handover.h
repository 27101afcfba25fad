// An output opened on a thread of its own, handed to a session that waits for it
// a bounded time. A display or sound server that accepts and never answers keeps
// only that thread: the session gives up at its deadline and plays on with the
// null output, and whatever the opener makes afterwards it destroys itself, on its
// own thread, without touching the session.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "reel.h"

namespace reel {

// How long a session waits for an output before it plays on without it (real
// time: the server is in the outside world).
inline constexpr std::chrono::milliseconds kOutputOpenBound{REEL_OUTPUT_OPEN_BOUND_MS};

template <class Value>
class Handover {
 public:
  // The opener: hands the result over (a null value with the reason when it
  // failed). False when the session gave up waiting: the value is then destroyed
  // here, on the opener's thread.
  bool Give(std::unique_ptr<Value> value, std::string reason) {
    std::unique_lock lock(mutex_);
    if (abandoned_) {
      lock.unlock();
      value.reset();
      return false;
    }
    value_ = std::move(value);
    reason_ = std::move(reason);
    given_ = true;
    given_changed_.notify_all();
    return true;
  }

  struct Result {
    std::unique_ptr<Value> value;
    std::string reason;
  };
  // The session: the result once given; nullopt when the deadline passed or the
  // session stopped first, after which the opener is abandoned.
  template <class Stopped>
  std::optional<Result> Take(std::chrono::steady_clock::time_point deadline, Stopped stopped) {
    std::unique_lock lock(mutex_);
    while (!given_ && !stopped() && std::chrono::steady_clock::now() < deadline)
      given_changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kLookAgain));
    if (!given_) {
      abandoned_ = true;
      return std::nullopt;
    }
    return Result{std::move(value_), std::move(reason_)};
  }

  // Whether the session has given up waiting (the opener may stop what it does).
  bool abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }

  // The session no longer waits: true when the opener has not given anything (it
  // is abandoned from now on, if it was not already), false when it had.
  bool Abandon() {
    std::lock_guard lock(mutex_);
    if (!given_) abandoned_ = true;
    return abandoned_;
  }

  // The opener's last word, once it is done with the output library and about to
  // end (OpenerEnd calls it as the opener's thread leaves its body).
  void Ended() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    given_changed_.notify_all();
  }
  // Whether the opener ended by 'deadline': abandoned, it normally ends within
  // moments (the server probes and SDL's opening look at abandoned()), so that it
  // can be joined and nothing of the playback outlives a stop or a destroy.
  bool WaitEnded(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return given_changed_.wait_until(lock, deadline, [&] { return ended_; });
  }

 private:
  // How often the waiting side looks at its stop condition, which has no way to wake it.
  static constexpr std::chrono::milliseconds kLookAgain{5};

  mutable std::mutex mutex_;  // guards all below; takes no other lock
  std::condition_variable given_changed_;
  std::unique_ptr<Value> value_;
  std::string reason_;
  bool given_ = false;
  bool abandoned_ = false;
  bool ended_ = false;
};

// Declared first in an opener's body, so that it is the last thing the body does.
template <class Value>
class OpenerEnd {
 public:
  explicit OpenerEnd(std::shared_ptr<Handover<Value>> handover) : handover_(std::move(handover)) {}
  ~OpenerEnd() { handover_->Ended(); }
  OpenerEnd(const OpenerEnd&) = delete;
  OpenerEnd& operator=(const OpenerEnd&) = delete;

 private:
  std::shared_ptr<Handover<Value>> handover_;
};

// How long a stop or a destroy waits for an opener it gave up on to end, before it
// leaves one still inside an output library to end by itself.
inline constexpr std::chrono::milliseconds kAbandonedOpenerGrace{REEL_OPENER_GRACE_MS};

// Joins an opener given up on once it has ended, or leaves it to end by itself
// when it is still inside an output library after the grace.
template <class Value>
void JoinOrLeave(std::thread& opener, Handover<Value>& handover) {
  if (handover.WaitEnded(std::chrono::steady_clock::now() + kAbandonedOpenerGrace)) {
    opener.join();
  } else {
    opener.detach();
  }
}

}  // namespace reel
