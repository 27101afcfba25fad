// The entry points of the engine's test build: the core and entry points of the
// shared library and the DLL, with a time base for the instances that moves only when
// the test moves it (virtual_time_engine.h). The input's time follows it exactly
// (without sound, and through the null audio output's periods with it), stands
// however long time runs on while paused or stopped, and resumes where it stood.
// Nothing here waits for a time to pass, and the machine's speed changes nothing.
#include "engine_fixture.h"
#include "virtual_time_engine.h"

namespace engine_test {
namespace {

constexpr std::int64_t kStepMs = 20;  // the null audio output's period
constexpr long long kStepUs = kStepMs * 1000;
constexpr long long kLongWhileUs = 30'000'000;

class VirtualTimeTest : public EngineTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(reel_testing_use_virtual_time(), 0);
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    reel_testing_use_real_time();
  }

  // Plays the clip and waits for the first picture and sound.
  ReelInput* PlayUntilPlaying(const char* clip) {
    ReelInput* input = Play(clip);
    const std::vector<SeenEvent> events = EventsUntil(reel_, REEL_EVENT_PLAYING);
    EXPECT_FALSE(events.empty()) << clip;
    if (!events.empty()) {
      EXPECT_EQ(events.back().type, REEL_EVENT_PLAYING) << clip;
    }
    return input;
  }

  // Moves time on by 'steps' steps, each once the input's time has followed the one
  // before (within the millisecond it is told in); returns the time reached.
  std::int64_t Step(ReelInput* input, int steps) {
    const std::int64_t start = Time(input);
    for (int step = 1; step <= steps; ++step) {
      reel_testing_advance_time(kStepUs);
      const std::int64_t expected = start + step * kStepMs;
      EXPECT_TRUE(WaitFor([&] { return Time(input) >= expected - 1; })) << "stuck at " << Time(input) << " ms";
      EXPECT_LE(Time(input), expected + 1) << "ahead of the time base";
    }
    return Time(input);
  }
};

class Clip : public VirtualTimeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Clip, TheTimeFollowsTheTimeBaseAndNothingElse) {
  ReelInput* input = PlayUntilPlaying(GetParam());
  EXPECT_EQ(Time(input), 0) << "moved before time did";
  EXPECT_NEAR(static_cast<double>(Step(input, 15)), 15.0 * kStepMs, 1.0);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(TakeRaised(), Raised{});
}

TEST_P(Clip, PausedTheTimeStandsHoweverLongTimeRunsOnAndResumesWhereItStood) {
  ReelInput* input = PlayUntilPlaying(GetParam());
  Step(input, 5);
  libreel_playlist_pause(reel_, &exc_);
  EXPECT_FALSE(Playing());
  const std::int64_t frozen = Time(input);
  const double frozen_position = libreel_input_get_position(input, &exc_);
  const std::int64_t length = libreel_input_get_length(input, &exc_);
  EXPECT_EQ(frozen_position, static_cast<double>(frozen) / static_cast<double>(length));
  reel_testing_advance_time(kLongWhileUs);
  EXPECT_EQ(Time(input), frozen) << "moved while paused";
  EXPECT_EQ(libreel_input_get_position(input, &exc_), frozen_position);

  libreel_playlist_pause(reel_, &exc_);
  EXPECT_TRUE(Playing());
  EXPECT_EQ(Time(input), frozen) << "resuming skipped the paused time";
  EXPECT_NEAR(static_cast<double>(Step(input, 5)), static_cast<double>(frozen + 5 * kStepMs), 1.0);
  EXPECT_EQ(TakeRaised(), Raised{});
}

TEST_P(Clip, StoppedTheTimeStandsAndTheInputStaysWithoutItsWindow) {
  ReelInput* input = PlayUntilPlaying(GetParam());
  Step(input, 5);
  libreel_playlist_stop(reel_, &exc_);
  EXPECT_FALSE(Playing());
  const std::int64_t stopped = Time(input);
  reel_testing_advance_time(kLongWhileUs);
  EXPECT_EQ(Time(input), stopped) << "moved after stop";
  EXPECT_EQ(libreel_video_get_width(input, &exc_), ReadFacts(GetParam()).width);
  EXPECT_EQ(libreel_playlist_get_input(reel_, &exc_), input);
  // Neither a second stop nor a pause of nothing playing is a failure, nor moves time.
  libreel_playlist_stop(reel_, &exc_);
  libreel_playlist_pause(reel_, &exc_);
  EXPECT_FALSE(Playing());
  reel_testing_advance_time(kLongWhileUs);
  EXPECT_EQ(Time(input), stopped) << "moved after a pause of nothing playing";
  EXPECT_EQ(TakeRaised(), Raised{});
  // The window (here the null output) is gone with the playback.
  EXPECT_EQ(libreel_get_fullscreen(input, &exc_), 0);
  libreel_set_fullscreen(input, &exc_);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_NOT_PLAYING);
}

class MediaEnd : public VirtualTimeTest, public ::testing::WithParamInterface<const char*> {};

// Moved on step by step, the playback ends by itself near the end, its position
// time over length; ended is not paused (pausing does nothing), and the time stays
// however long time runs on.
TEST_P(MediaEnd, PlayingEndsByItselfNearTheEndAndTheTimeStaysThere) {
  ReelInput* input = PlayUntilPlaying(GetParam());
  const std::int64_t length = libreel_input_get_length(input, &exc_);
  ASSERT_GT(length, 0);
  // A step more than the length takes, and one for the sound's last period.
  const std::int64_t most_steps = length / kStepMs + 2;
  std::int64_t steps = 0;
  for (; Playing() && steps < most_steps; ++steps) {
    const std::int64_t before = Time(input);
    reel_testing_advance_time(kStepUs);
    ASSERT_TRUE(WaitFor([&] { return Time(input) >= before + kStepMs - 1 || !Playing(); }))
        << "stuck at " << Time(input) << " ms";
  }
  ASSERT_FALSE(Playing()) << "playing never ended: at " << Time(input) << " ms of " << length;
  const std::vector<SeenEvent> events = EventsUntil(reel_, REEL_EVENT_END);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, REEL_EVENT_END);
  const std::int64_t time = Time(input);
  EXPECT_GE(time, length * 3 / 4) << "ended long before the end";
  EXPECT_LE(time, length);
  EXPECT_EQ(libreel_input_get_position(input, &exc_), static_cast<double>(time) / static_cast<double>(length));
  libreel_playlist_pause(reel_, &exc_);
  EXPECT_FALSE(Playing());
  reel_testing_advance_time(kLongWhileUs);
  EXPECT_EQ(Time(input), time);
  EXPECT_EQ(TakeRaised(), Raised{});
}

INSTANTIATE_TEST_SUITE_P(Clips, MediaEnd, ::testing::Values("video.avi", "audio.mp3", "wide.avi", "huge_time.ogg",
                                                           "huge_time_video.ogg"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

INSTANTIATE_TEST_SUITE_P(Clips, Clip, ::testing::Values("video.avi", "av.avi"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

}  // namespace
}  // namespace engine_test
