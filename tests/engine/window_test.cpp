// A real SDL window on an X display (run under Xvfb with a window manager; the
// Windows build in a Wine desktop on the same): it opens at the video's size, goes full
// screen over the whole screen and comes back, and closes when playback stops. The
// window's size is read from the windowing system, not from SDL, so the test sees
// what a viewer would.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "clips.h"
#include "reel.h"
#include "system.h"
#include "window_probe.h"

namespace engine_test {
namespace {

// A clip playing in an SDL window titled MyVideo, at the video's 640x360.
class PlayingWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!DisplayAvailable()) GTEST_SKIP() << "needs an X display";
    const char* argv[] = {"", "--video=sdl", "--audio=null", nullptr};
    reel_ = libreel_new(3, argv, &exc_);
    const int id = libreel_playlist_add(reel_, ClipPath("sample.avi").c_str(), "MyVideo", &exc_);
    libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
    input_ = libreel_playlist_get_input(reel_, &exc_);
    ASSERT_EQ(exc_.code, 0) << exc_.message;
    ASSERT_TRUE(WaitFor([&] { return WindowSize(kWindow) == kVideoSize; }))
        << "no 640x360 window titled MyVideo; the engine told: " << EventsSoFar();
    // A fork while the engine's threads run can leave the child blocked in a lock
    // another thread held (AddressSanitizer's allocator does), and whoever waits for
    // the child with it: SDL's start reads libdbus's child with no bound.
    if (const std::optional<int> forks = ForksSoFar()) {
      EXPECT_EQ(*forks, 0) << "the window's start forked this process (libdbus, to launch a session bus, when "
                              "DBUS_SESSION_BUS_ADDRESS names none)";
    }
  }

  // What the playback has posted, for a failure's message: why there is no window.
  std::string EventsSoFar() {
    std::string told;
    ReelEvent event{};
    while (libreel_event_wait(reel_, 0, &event, &exc_) == 1) {
      told += " " + std::to_string(event.type);
      if (event.message != nullptr) told += std::string(" (") + event.message + ")";
    }
    return told.empty() ? " nothing" : told;
  }

  void TearDown() override {
    libreel_destroy(reel_);
    libreel_exception_clear(&exc_);
  }

  static constexpr const char* kWindow = "MyVideo";
  static constexpr Size kVideoSize{640, 360};
  ReelException exc_{};
  ReelInstance* reel_ = nullptr;
  ReelInput* input_ = nullptr;
};

class Window : public PlayingWindow {};

TEST_F(Window, GoesFullScreenAndBack) {
  const std::optional<Size> screen = ScreenSize();
  ASSERT_TRUE(screen);

  libreel_set_fullscreen(input_, &exc_);
  EXPECT_EQ(libreel_get_fullscreen(input_, &exc_), 1);
  EXPECT_EQ(WindowSize(kWindow), screen) << "set_fullscreen returned before the window covered the screen";

  libreel_toggle_fullscreen(input_, &exc_);
  EXPECT_EQ(libreel_get_fullscreen(input_, &exc_), 0);
  EXPECT_TRUE(WaitFor([&] { return WindowSize(kWindow) == kVideoSize; })) << "the window did not come back";
  EXPECT_EQ(exc_.code, 0) << exc_.message;
  EXPECT_EQ(libreel_playlist_isplaying(reel_, &exc_), 1);

  libreel_playlist_stop(reel_, &exc_);
  EXPECT_TRUE(WaitFor([&] { return !WindowSize(kWindow); })) << "the window outlived the playback";
}

// On an X server with no window manager nothing grants full screen: the engine
// must say so rather than repeat what it asked for.
class WindowWithoutManager : public PlayingWindow {};

TEST_F(WindowWithoutManager, FullScreenNotGrantedIsNotReported) {
  libreel_set_fullscreen(input_, &exc_);
  EXPECT_EQ(WindowSize(kWindow), kVideoSize);
  EXPECT_EQ(libreel_get_fullscreen(input_, &exc_), 0);
  EXPECT_EQ(exc_.code, 0) << exc_.message;
}

}  // namespace
}  // namespace engine_test
