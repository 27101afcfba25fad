// The playback clock against a time source the test moves by hand.
#include <gtest/gtest.h>

#include "playback/clock.h"

namespace reel {
namespace {

class ClockTest : public ::testing::Test {
 protected:
  double wall_ = 100.0;
  Clock clock_{[this] { return wall_; }};
};

TEST_F(ClockTest, StandsStillUntilStartedThenRunsWithTheWallClock) {
  wall_ += 5;
  EXPECT_EQ(clock_.Now(), 0.0);
  clock_.Start(2.0, 0);
  EXPECT_EQ(clock_.Now(), 2.0);
  wall_ += 1.5;
  EXPECT_EQ(clock_.Now(), 3.5);
}

TEST_F(ClockTest, PauseFreezesAndResumeGoesOnFromThere) {
  clock_.Start(0.0, 0);
  wall_ += 1.0;
  clock_.Pause();
  wall_ += 10.0;
  EXPECT_EQ(clock_.Now(), 1.0);
  EXPECT_FALSE(clock_.Running());
  clock_.Resume();
  wall_ += 0.5;
  EXPECT_EQ(clock_.Now(), 1.5);
}

TEST_F(ClockTest, AnchorsMoveItButNeverBackwards) {
  clock_.Start(0.0, 0);
  wall_ += 1.0;
  clock_.Anchor(1.2, 0);  // the audio is ahead: the clock jumps to it
  EXPECT_EQ(clock_.Now(), 1.2);
  clock_.Anchor(1.0, 0);  // behind what was reported: held there until it catches up
  EXPECT_EQ(clock_.Now(), 1.2);
  wall_ += 0.1;
  EXPECT_EQ(clock_.Now(), 1.2);
  wall_ += 0.3;
  EXPECT_NEAR(clock_.Now(), 1.4, 1e-9);
}

TEST_F(ClockTest, AnchorsWhilePausedOrFrozenAreIgnored) {
  clock_.Start(0.0, 0);
  wall_ += 1.0;
  clock_.Pause();
  clock_.Anchor(5.0, 0);  // a block the audio device took just before it noticed the pause
  EXPECT_EQ(clock_.Now(), 1.0);
  clock_.Resume();
  clock_.Freeze();
  clock_.Anchor(7.0, 0);
  clock_.Resume();  // a frozen clock does not start again
  wall_ += 3.0;
  EXPECT_EQ(clock_.Now(), 1.0);
}

TEST_F(ClockTest, WaitsAtItsLimitAndRunsOnFromThereOnceLifted) {
  clock_.Start(0.0, 0);
  clock_.Limit(0.5, 0);  // where the samples handed to the device end
  wall_ += 2.0;
  EXPECT_EQ(clock_.Now(), 0.5);
  clock_.Limit(1.0, 0);  // more samples
  EXPECT_EQ(clock_.Now(), 1.0);
  clock_.Unlimit(0);
  wall_ += 0.25;
  EXPECT_EQ(clock_.Now(), 1.25) << "the time it waited is not skipped";
}

// After a seek, what the sound of another epoch tells the clock moves nothing: each
// update of the epoch before the seek leaves the clock standing at the target.
TEST_F(ClockTest, UpdatesOfAnotherEpochThanTheSeeksAreIgnored) {
  const struct {
    const char* what;
    void (*update)(Clock&, Clock::Epoch);
  } updates[] = {
      {"cue", [](Clock& clock, Clock::Epoch epoch) { clock.Cue(1.0, epoch); }},
      {"start at a time", [](Clock& clock, Clock::Epoch epoch) { clock.Start(1.0, epoch); }},
      {"start", [](Clock& clock, Clock::Epoch epoch) { clock.Start(epoch); }},
      {"limit", [](Clock& clock, Clock::Epoch epoch) { clock.Limit(1.0, epoch); }},
      {"anchor", [](Clock& clock, Clock::Epoch epoch) { clock.Anchor(1.0, epoch); }},
      {"unlimit", [](Clock& clock, Clock::Epoch epoch) { clock.Unlimit(epoch); }},
  };
  for (const auto& u : updates) {
    Clock clock([this] { return wall_; });
    clock.Start(0.0, 0);
    clock.Limit(20.0, 0);
    wall_ += 10.0;
    clock.Seek(5.0, 1);
    u.update(clock, 0);
    EXPECT_FALSE(clock.Started()) << u.what;
    EXPECT_EQ(clock.Now(), 5.0) << u.what;
    // Started in its own epoch, it runs from the target without the old limit.
    clock.Start(1);
    u.update(clock, 0);
    wall_ += 30.0;
    EXPECT_EQ(clock.Now(), 35.0) << u.what;
  }
}

}  // namespace
}  // namespace reel
