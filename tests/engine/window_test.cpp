// A real SDL window on an X display (run under Xvfb with a window manager): it
// opens at the video's size, goes full screen over the whole screen and comes back,
// and closes when playback stops. The window's size is read from the X server with
// xwininfo, not from SDL, so the test sees what a viewer would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "clips.h"
#include "reel.h"

namespace engine_test {
namespace {

struct Size {
  int width;
  int height;
  bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Size& size) { return out << size.width << "x" << size.height; }

// The size xwininfo reports for its arguments' window, or nullopt when there is none.
std::optional<Size> WindowSize(const std::string& which) {
  FILE* pipe = popen(("xwininfo " + which + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  if (pclose(pipe) != 0) return std::nullopt;
  std::smatch width, height;
  if (!std::regex_search(text, width, std::regex("Width: ([0-9]+)")) ||
      !std::regex_search(text, height, std::regex("Height: ([0-9]+)")))
    return std::nullopt;
  return Size{std::stoi(width[1]), std::stoi(height[1])};
}

// A clip playing in an SDL window titled MyVideo, at the video's 640x360.
class PlayingWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    const char* argv[] = {"", "--video=sdl", "--audio=null", nullptr};
    reel_ = libreel_new(3, argv, &exc_);
    const int id = libreel_playlist_add(reel_, ClipPath("sample.avi").c_str(), "MyVideo", &exc_);
    libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
    input_ = libreel_playlist_get_input(reel_, &exc_);
    ASSERT_EQ(exc_.code, 0) << exc_.message;
    ASSERT_TRUE(WaitFor([&] { return WindowSize(kWindow) == kVideoSize; })) << "no 640x360 window titled MyVideo";
  }

  void TearDown() override {
    libreel_destroy(reel_);
    libreel_exception_clear(&exc_);
  }

  static constexpr const char* kWindow = "-name MyVideo";
  static constexpr Size kVideoSize{640, 360};
  ReelException exc_{};
  ReelInstance* reel_ = nullptr;
  ReelInput* input_ = nullptr;
};

class Window : public PlayingWindow {};

TEST_F(Window, GoesFullScreenAndBack) {
  const std::optional<Size> screen = WindowSize("-root");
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
