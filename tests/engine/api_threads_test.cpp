// Callers on several threads at once, while the engine's own threads play: every
// call either works or raises a handle or state exception; none crashes, and under
// ThreadSanitizer none races.
#include <atomic>
#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace engine_test {
namespace {

TEST_F(EngineTest, CallsFromManyThreadsWhilePlaysStartAndStop) {
  const std::string path = ClipPath("av.avi");
  const int first = libreel_playlist_add(reel_, path.c_str(), "one", &exc_);
  const int second = libreel_playlist_add(reel_, ClipPath("video.avi").c_str(), "two", &exc_);
  libreel_playlist_play(reel_, first, 0, nullptr, &exc_);
  ASSERT_EQ(TakeRaised(), Raised{});

  std::atomic<bool> done{false};
  std::atomic<int> unexpected{0};
  std::atomic<long> rounds{0};  // of calls, all callers together
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      ReelException exc{};
      while (!done) {
        ReelInput* input = libreel_playlist_get_input(reel_, &exc);
        libreel_input_get_time(input, &exc);
        libreel_input_get_position(input, &exc);
        libreel_video_get_width(input, &exc);
        if (t == 0) libreel_playlist_pause(reel_, &exc);
        if (t == 1) libreel_get_fullscreen(input, &exc);
        if (t == 2) libreel_toggle_fullscreen(input, &exc);
        if (t == 3) libreel_audio_set_mute(reel_, libreel_audio_get_mute(reel_, &exc) == 0, &exc);
        libreel_playlist_isplaying(reel_, &exc);
        // A handle replaced by another thread's play, or an output that just closed.
        if (exc.code != 0 && exc.code != REEL_ERROR_HANDLE && exc.code != REEL_ERROR_NOT_PLAYING) ++unexpected;
        libreel_exception_clear(&exc);
        ++rounds;
      }
    });
  }
  for (int round = 0; round < 6; ++round) {
    libreel_playlist_play(reel_, round % 2 == 0 ? second : first, 0, nullptr, &exc_);
    // The callers make their rounds into this playback, however the threads are
    // scheduled, rather than for a guessed while.
    const long before = rounds.load();
    EXPECT_TRUE(WaitFor([&] { return rounds.load() >= before + 20; })) << "the callers stood still";
    libreel_playlist_stop(reel_, &exc_);
  }
  EXPECT_EQ(TakeRaised(), Raised{});
  done = true;
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(unexpected, 0);
}

TEST_F(EngineTest, DestroyWhileAnotherThreadUsesTheInstance) {
  ReelInput* input = Play("av.avi");
  std::atomic<bool> started{false};
  std::thread caller([&] {
    ReelException exc{};
    for (int i = 0; i < 2000; ++i) {
      libreel_input_get_time(input, &exc);
      libreel_playlist_isplaying(reel_, &exc);
      libreel_set_fullscreen(input, &exc);
      started = true;
      // Until destroy, nothing fails; after it, only the handles do.
      if (exc.code != 0) {
        EXPECT_TRUE(exc.code == REEL_ERROR_HANDLE || exc.code == REEL_ERROR_NOT_PLAYING) << exc.message;
      }
      libreel_exception_clear(&exc);
    }
  });
  while (!started) std::this_thread::yield();
  libreel_destroy(reel_);
  caller.join();
  EXPECT_EQ(libreel_playlist_isplaying(reel_, &exc_), 0);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_HANDLE);
}

}  // namespace
}  // namespace engine_test
