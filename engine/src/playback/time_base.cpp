#include "playback/time_base.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace reel {
namespace {

// How often a waiter on virtual time looks at it again.
constexpr std::chrono::microseconds kPoll{500};

class SteadyTime final : public TimeBase {
 public:
  double Now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, double deadline) const override {
    const double left = deadline - Now();
    if (!(left > 0)) return;
    // A deadline from a file's times is bounded by the callers; this only keeps the
    // conversion to the steady clock's ticks defined.
    changed.wait_for(lock, std::chrono::duration<double>(std::min(left, 3600.0)));
  }
};

}  // namespace

std::shared_ptr<const TimeBase> RealTime() {
  static const std::shared_ptr<const TimeBase> real = std::make_shared<SteadyTime>();
  return real;
}

namespace {

std::mutex default_mutex;  // guards default_time; takes no other lock
std::shared_ptr<const TimeBase> default_time;

}  // namespace

std::shared_ptr<const TimeBase> DefaultTimeBase() {
  std::lock_guard lock(default_mutex);
  return default_time ? default_time : RealTime();
}

void SetDefaultTimeBaseForTesting(std::shared_ptr<const TimeBase> time) {
  std::lock_guard lock(default_mutex);
  default_time = std::move(time);
}

double VirtualTime::Now() const {
  std::lock_guard lock(mutex_);
  return static_cast<double>(now_us_) / 1e6;
}

// Within half a microsecond, the step the time moves by.
bool VirtualTime::Reached(double deadline) const {
  std::lock_guard lock(mutex_);
  return static_cast<double>(now_us_) + 0.5 >= deadline * 1e6;
}

void VirtualTime::WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                            double deadline) const {
  if (Reached(deadline)) return;
  changed.wait_for(lock, kPoll);
  if (mode_ == Mode::kFastForward) {
    std::lock_guard time_lock(mutex_);
    // Deadlines come bounded from the engine's waits; this keeps the conversion defined.
    const double capped = std::min(deadline, 1e9);
    auto reached = static_cast<long long>(std::ceil(capped * 1e6));
    // The product may round down: Now() must not stay a hair short of the deadline.
    while (static_cast<double>(reached) / 1e6 < capped) ++reached;
    now_us_ = std::max(now_us_, reached);
  }
}

void VirtualTime::Advance(double seconds) {
  std::lock_guard lock(mutex_);
  if (seconds > 0 && seconds < 1e9) now_us_ += std::llround(seconds * 1e6);
}

}  // namespace reel
