// Virtual time: manual time moves by exact steps, and fast forward reaches every
// deadline it is asked to wait for, even one a rounding short of a microsecond (a
// waiter left a hair before its deadline waited for ever: the fuzzer found it).
#include <gtest/gtest.h>

#include "time_base.h"

namespace reel {
namespace {

TEST(VirtualTime, ManualStepsAddUpExactly) {
  VirtualTime time(VirtualTime::Mode::kManual);
  const double start = time.Now();
  for (int i = 0; i < 25; ++i) time.Advance(0.04);
  EXPECT_EQ(time.Now() - start, 1.0);
  std::mutex mutex;
  std::condition_variable changed;
  std::unique_lock lock(mutex);
  time.WaitUntil(changed, lock, time.Now() + 5);
  EXPECT_EQ(time.Now() - start, 1.0) << "manual time moved by itself";
}

TEST(VirtualTime, FastForwardReachesEveryDeadline) {
  for (const double deadline : {2.2600000000000002, 0.1 + 0.2, 1e-7, 0.04 * 3, 1234.5678901234, 1e12}) {
    VirtualTime time(VirtualTime::Mode::kFastForward);
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_lock lock(mutex);
    time.WaitUntil(changed, lock, deadline);
    EXPECT_GE(time.Now(), std::min(deadline, 1e9)) << deadline;
    EXPECT_LE(time.Now(), std::min(deadline, 1e9) + 2e-6) << deadline;
  }
}

}  // namespace
}  // namespace reel
