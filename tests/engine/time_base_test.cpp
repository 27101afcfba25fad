// Virtual time: manual time moves by exact steps, and fast forward reaches every
// deadline it is asked to wait for, even one a rounding short of a microsecond (a
// waiter left a hair before its deadline waited for ever: the fuzzer found it).
#include <gtest/gtest.h>

#include "playback/time_base.h"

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
    EXPECT_TRUE(time.Reached(std::min(deadline, 1e9))) << deadline;
    EXPECT_LE(time.Now(), std::min(deadline, 1e9) + 2e-6) << deadline;
  }
}

// A deadline summed from seconds (a period after a period, a frame's wait after a
// clock's reading) lands a hair off the microsecond manual time stands on: it is
// reached there, or a waiter for it would wait for a step that never comes.
TEST(VirtualTime, ADeadlineAHairPastWhereTimeStandsIsReached) {
  VirtualTime time(VirtualTime::Mode::kManual);
  for (int i = 0; i < 3; ++i) time.Advance(0.1);
  double summed = 0;
  for (int i = 0; i < 3; ++i) summed += 0.1;
  ASSERT_GT(summed, time.Now()) << "the sum is meant to lie a hair past";
  EXPECT_TRUE(time.Reached(summed));
  EXPECT_FALSE(time.Reached(time.Now() + 1e-6)) << "the next microsecond is not reached";
  std::mutex mutex;
  std::condition_variable changed;
  std::unique_lock lock(mutex);
  time.WaitUntil(changed, lock, summed);  // returns at once: a wait for ever would fail the test by its timeout
}

}  // namespace
}  // namespace reel
