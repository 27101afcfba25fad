// Playback through the entry points, headless, on the system's clock: it advances,
// full screen on the null output, mute and volume. How the time follows the time
// base, stands while paused or stopped, and where the media ends, is checked in
// virtual time (api_virtual_time_test.cpp).
#include "engine_fixture.h"

namespace engine_test {
namespace {

// Checks the state a caller can read back after a call: the clock, full screen, mute and volume.
// Full screen is asked of the input handle that Play returns, while mute and volume are set on the
// instance, so they can be set before a play and still hold during it. Failures arrive in exc_,
// which the tests take with TakeRaised() and compare with an empty Raised where none is expected.
TEST_F(EngineTest, PlayReturnsPlayingAndTheClockAdvances) {
  ReelInput* input = Play("av.avi");
  EXPECT_TRUE(Playing()) << "play returns with the item playing";
  const std::int64_t start = Time(input);
  EXPECT_GE(start, 0);
  // Measured from start rather than from 0, since real time may have passed before the first read:
  // a start of 40 ms needs 340 ms.
  EXPECT_TRUE(WaitFor([&] { return Time(input) >= start + 300; })) << "the clock never advanced 300 ms";
  EXPECT_EQ(TakeRaised(), Raised{});
}

TEST_F(EngineTest, FullScreenOnTheNullOutputIsItsOwnState) {
  ReelInput* input = Play("av.avi");
  EXPECT_EQ(libreel_get_fullscreen(input, &exc_), 0);
  libreel_set_fullscreen(input, &exc_);
  EXPECT_EQ(libreel_get_fullscreen(input, &exc_), 1);
  libreel_set_fullscreen(input, &exc_);
  EXPECT_EQ(libreel_get_fullscreen(input, &exc_), 1) << "set is not a toggle";
  libreel_toggle_fullscreen(input, &exc_);
  EXPECT_EQ(libreel_get_fullscreen(input, &exc_), 0);
  libreel_toggle_fullscreen(input, &exc_);
  EXPECT_EQ(libreel_get_fullscreen(input, &exc_), 1);
  EXPECT_EQ(TakeRaised(), Raised{});
}

TEST_F(EngineTest, MuteAndVolumeRoundTripAndLastAcrossPlays) {
  EXPECT_EQ(libreel_audio_get_mute(reel_, &exc_), 0);
  EXPECT_EQ(libreel_audio_get_volume(reel_, &exc_), 100);
  // Any nonzero value mutes and reads back as 1, so -1 and 7 both report 1.
  const struct {
    int mute;
    int reported;
  } mutes[] = {{-1, 1}, {0, 0}, {1, 1}, {7, 1}, {0, 0}};
  for (const auto& mute : mutes) {
    libreel_audio_set_mute(reel_, mute.mute, &exc_);
    EXPECT_EQ(libreel_audio_get_mute(reel_, &exc_), mute.reported) << mute.mute;
  }
  for (int volume : {0, 50, 200, 100}) {
    libreel_audio_set_volume(reel_, volume, &exc_);
    EXPECT_EQ(libreel_audio_get_volume(reel_, &exc_), volume);
  }
  EXPECT_EQ(TakeRaised(), Raised{});

  // Neither value is the default (0 and 100), so a play that reset them would show.
  libreel_audio_set_mute(reel_, -1, &exc_);
  libreel_audio_set_volume(reel_, 150, &exc_);
  Play("av.avi");
  EXPECT_EQ(libreel_audio_get_mute(reel_, &exc_), 1);
  EXPECT_EQ(libreel_audio_get_volume(reel_, &exc_), 150) << "muting keeps the volume";
  EXPECT_EQ(TakeRaised(), Raised{});
}

TEST_F(EngineTest, VolumeOutOfRangeIsRefusedAndKeepsTheVolume) {
  // Differs from the default 100 and from both limits, so a refused call that reset or clamped the
  // volume would show.
  libreel_audio_set_volume(reel_, 80, &exc_);
  for (int volume : {-1, 201, 1000000}) {
    libreel_audio_set_volume(reel_, volume, &exc_);
    EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_ARGUMENT,
                                    "volume " + std::to_string(volume) + " is out of range (0 to 200)"}));
    EXPECT_EQ(libreel_audio_get_volume(reel_, &exc_), 80);
  }
}

}  // namespace
}  // namespace engine_test
