// An output opened on a thread of its own, handed to a session that waits for it
// a bounded time. A display or sound server that accepts and never answers keeps
// only that thread: the session gives up at its deadline and plays on with the
// null output, and whatever the opener makes afterwards it destroys itself, on its
// own thread, without touching the session. A session that takes an output late
// (accepts_late) only stops waiting at its deadline, or once the opener says it
// will be late: the opener goes on, and what it gives then is the session's still,
// until the session abandons it at its stop or end.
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
  explicit Handover(bool accepts_late = false) : accepts_late_(accepts_late) {}

  enum class Given {
    kInTime,   // the session takes the value
    kLate,     // the session waited in vain and plays on without it, but still wants
               // the output: the opener, still the session's, hands it over its own way
    kRefused,  // the session gave up on the opener, which may no longer touch it
  };
  // The opener: hands the result over (a null value with the reason when it
  // failed). Unless kInTime the value is destroyed here, on the opener's thread; or,
  // given kept_late, a late one is put there for the opener to hand over its own way.
  Given Give(std::unique_ptr<Value> value, std::string reason, std::unique_ptr<Value>* kept_late = nullptr) {
    std::unique_lock lock(mutex_);
    if (abandoned_ || given_) {
      lock.unlock();
      value.reset();
      return Given::kRefused;
    }
    given_ = true;
    if (waited_out_) {
      lock.unlock();
      if (kept_late != nullptr) {
        *kept_late = std::move(value);
      } else {
        value.reset();
      }
      return Given::kLate;
    }
    value_ = std::move(value);
    reason_ = std::move(reason);
    given_changed_.notify_all();
    return Given::kInTime;
  }

  // The opener, when its output will be late (its server has not answered yet): a
  // session that takes it late stops waiting now, with this reason. False when the
  // session does not take it late, or no longer waits.
  bool Defer(std::string reason) {
    std::lock_guard lock(mutex_);
    if (!accepts_late_ || abandoned_ || given_ || waited_out_) return false;
    reason_ = std::move(reason);
    deferred_ = true;
    given_changed_.notify_all();
    return true;
  }

  struct Result {
    std::unique_ptr<Value> value;
    std::string reason;
  };
  // The session: the result once given; a null value with the opener's reason when
  // it deferred; nullopt when the deadline passed or the session stopped first. Past
  // the deadline a session that takes the output late waits no more (WaitedOut);
  // otherwise, as after a stop, the opener is abandoned.
  template <class Stopped>
  std::optional<Result> Take(std::chrono::steady_clock::time_point deadline, Stopped stopped) {
    std::unique_lock lock(mutex_);
    while (!given_ && !deferred_ && !stopped() && std::chrono::steady_clock::now() < deadline)
      given_changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kLookAgain));
    if (given_) return Result{std::move(value_), std::move(reason_)};
    const bool late = accepts_late_ && !stopped();
    waited_out_ = late;
    abandoned_ = !late;
    if (deferred_ && late) return Result{nullptr, std::move(reason_)};
    return std::nullopt;
  }

  // Whether the session has given up on the opener (the opener may stop what it does).
  bool abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }
  // Whether the session waited in vain and takes the output late (also once a late
  // opener gave it).
  bool TakesLate() const {
    std::lock_guard lock(mutex_);
    return waited_out_ && !abandoned_;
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

  const bool accepts_late_;
  mutable std::mutex mutex_;  // guards all below; takes no other lock
  std::condition_variable given_changed_;
  std::unique_ptr<Value> value_;
  std::string reason_;
  bool given_ = false;
  bool deferred_ = false;    // the opener said it will be late
  bool waited_out_ = false;  // the session no longer waits, but takes the output late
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
// when it is still inside an output library after the grace (or at grace_end, one
// grace shared by the openers of one playback).
template <class Value>
void JoinOrLeave(std::thread& opener, Handover<Value>& handover, std::chrono::steady_clock::time_point grace_end) {
  if (handover.WaitEnded(grace_end)) {
    opener.join();
  } else {
    opener.detach();
  }
}
template <class Value>
void JoinOrLeave(std::thread& opener, Handover<Value>& handover) {
  JoinOrLeave(opener, handover, std::chrono::steady_clock::now() + kAbandonedOpenerGrace);
}

}  // namespace reel
