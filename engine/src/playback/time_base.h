// Where a session's time comes from: the playback clock, the presenter's waits for
// a frame's time and the null audio output's periods all read one time base. The
// engine runs on the system's steady clock; tests and the fuzzer give a session a
// virtual one, so that pacing, pause, the end and seeking are checked without
// sleeping and without real-time thresholds.
//
// Waits that concern the outside world (a display or sound server that does not
// answer, the host's own timeouts) are real time, whatever the time base.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace reel {

class TimeBase {
 public:
  virtual ~TimeBase() = default;
  // Seconds, steady; only differences mean anything.
  virtual double Now() const = 0;
  // Whether Now() has reached 'deadline', at the time base's own resolution: a
  // deadline summed from seconds is a hair off the time it stands for.
  virtual bool Reached(double deadline) const { return Now() >= deadline; }
  // One wait on 'changed' with 'lock' held: returns when notified, spuriously, or
  // once Now() has reached 'deadline'. Callers wait in a loop on their condition.
  virtual void WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                         double deadline) const = 0;
};

// The system's steady clock.
std::shared_ptr<const TimeBase> RealTime();

// The time base of instances made from now on: the real one unless a test (the
// fuzzer, which goes through the entry points) put another here.
std::shared_ptr<const TimeBase> DefaultTimeBase();
void SetDefaultTimeBaseForTesting(std::shared_ptr<const TimeBase> time);

// Time that moves only when told. Manual: by Advance, from a test. Fast forward:
// every wait for a time moves it there at once, so a file plays to its end as fast
// as it decodes (the fuzzer). Waiters look at it every kPoll of real time.
class VirtualTime final : public TimeBase {
 public:
  enum class Mode { kManual, kFastForward };
  explicit VirtualTime(Mode mode) : mode_(mode) {}

  double Now() const override;
  bool Reached(double deadline) const override;
  void WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                 double deadline) const override;
  void Advance(double seconds);

 private:
  const Mode mode_;
  mutable std::mutex mutex_;  // guards now_us_; taken inside the waiters' locks, takes none
  // Whole microseconds from 0, so that steps add up exactly and a step of a frame's
  // duration lands on the frame's time.
  mutable long long now_us_ = 0;
};

}  // namespace reel
