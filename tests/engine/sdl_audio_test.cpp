// The SDL audio output, on SDL's dummy driver (a device that takes samples in real
// time, as a sound card would): it paces the clock, pauses it and reaches the end.
#include <thread>

#include "engine_fixture.h"
#include "system.h"

namespace engine_test {
namespace {

class SdlAudio : public EngineTest {
 protected:
  void SetUp() override {
    SetEnvironment("SDL_AUDIODRIVER", "dummy");
    const char* argv[] = {"", "--video=null", "--audio=sdl", nullptr};
    reel_ = libreel_new(3, argv, &exc_);
    ASSERT_NE(reel_, nullptr);
  }
};

TEST_F(SdlAudio, DevicePacesPausesAndEndsTheClock) {
  ReelInput* input = Play("audio.mp3");
  const std::int64_t length = libreel_input_get_length(input, &exc_);
  ASSERT_TRUE(WaitFor([&] { return Time(input) >= 300; }));
  EXPECT_TRUE(Playing());

  libreel_playlist_pause(reel_, &exc_);
  const std::int64_t frozen = Time(input);
  WhileAnotherPlays(200);
  EXPECT_EQ(Time(input), frozen);
  libreel_playlist_pause(reel_, &exc_);

  ASSERT_TRUE(WaitFor([&] { return !Playing(); }));
  EXPECT_GE(Time(input), length * 3 / 4);
  EXPECT_LE(Time(input), length);
  EXPECT_EQ(TakeRaised(), Raised{});
}

// Play does not wait for the device: the host hears that it could not be had, and
// the media plays on through the null output to its end.
TEST_F(SdlAudio, AMissingDriverIsAnOutputErrorAndPlaybackGoesOnWithoutSound) {
  SetEnvironment("SDL_AUDIODRIVER", "no-such-driver");
  const std::string path = ClipPath("audio.mp3");
  const int id = libreel_playlist_add(reel_, path.c_str(), "MyVideo", &exc_);
  libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
  EXPECT_EQ(TakeRaised(), Raised{});
  const std::vector<SeenEvent> events = EventsUntil(reel_, REEL_EVENT_PLAYING);
  ASSERT_EQ(TypesOf(events), (std::vector<int>{REEL_EVENT_ERROR, REEL_EVENT_PLAYING}));
  EXPECT_EQ(events[0].code, REEL_ERROR_OUTPUT);
  EXPECT_EQ(events[0].message.rfind("cannot play '" + path + "': no audio device: ", 0), 0u) << events[0].message;
  EXPECT_TRUE(Playing());
}

}  // namespace
}  // namespace engine_test
