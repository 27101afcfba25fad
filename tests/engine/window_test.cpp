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

TEST(Window, GoesFullScreenAndBack) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  const std::optional<Size> screen = WindowSize("-root");
  ASSERT_TRUE(screen);

  ReelException exc{};
  const char* argv[] = {"", "--video=sdl", "--audio=null", nullptr};
  ReelInstance* reel = libreel_new(3, argv, &exc);
  const int id = libreel_playlist_add(reel, ClipPath("sample.avi").c_str(), "MyVideo", &exc);
  libreel_playlist_play(reel, id, 0, nullptr, &exc);
  ReelInput* input = libreel_playlist_get_input(reel, &exc);
  ASSERT_EQ(exc.code, 0) << exc.message;

  const std::string window = "-name MyVideo";
  ASSERT_TRUE(WaitFor([&] { return WindowSize(window) == Size{640, 360}; })) << "no 640x360 window titled MyVideo";

  libreel_set_fullscreen(input, &exc);
  EXPECT_EQ(libreel_get_fullscreen(input, &exc), 1);
  EXPECT_EQ(WindowSize(window), screen) << "set_fullscreen returned before the window covered the screen";

  libreel_toggle_fullscreen(input, &exc);
  EXPECT_EQ(libreel_get_fullscreen(input, &exc), 0);
  EXPECT_TRUE(WaitFor([&] { return WindowSize(window) == Size{640, 360}; })) << "the window did not come back";
  EXPECT_EQ(exc.code, 0) << exc.message;
  EXPECT_EQ(libreel_playlist_isplaying(reel, &exc), 1);

  libreel_playlist_stop(reel, &exc);
  EXPECT_TRUE(WaitFor([&] { return !WindowSize(window); })) << "the window outlived the playback";
  libreel_destroy(reel);
  libreel_exception_clear(&exc);
}

// On an X server with no window manager nothing grants full screen: the engine
// must say so rather than repeat what it asked for.
TEST(WindowWithoutManager, FullScreenNotGrantedIsNotReported) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  ReelException exc{};
  const char* argv[] = {"", "--video=sdl", "--audio=null", nullptr};
  ReelInstance* reel = libreel_new(3, argv, &exc);
  const int id = libreel_playlist_add(reel, ClipPath("sample.avi").c_str(), "MyVideo", &exc);
  libreel_playlist_play(reel, id, 0, nullptr, &exc);
  ReelInput* input = libreel_playlist_get_input(reel, &exc);
  ASSERT_EQ(exc.code, 0) << exc.message;

  const std::string window = "-name MyVideo";
  ASSERT_TRUE(WaitFor([&] { return WindowSize(window) == Size{640, 360}; })) << "no 640x360 window titled MyVideo";
  libreel_set_fullscreen(input, &exc);
  EXPECT_EQ(WindowSize(window), (Size{640, 360}));
  EXPECT_EQ(libreel_get_fullscreen(input, &exc), 0);
  EXPECT_EQ(exc.code, 0) << exc.message;

  libreel_playlist_stop(reel, &exc);
  libreel_destroy(reel);
  libreel_exception_clear(&exc);
}

}  // namespace
}  // namespace engine_test
