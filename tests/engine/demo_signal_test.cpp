// Ctrl+C (SIGINT) and SIGTERM end reel-demo on the real engine while it waits at
// the full-screen prompt, with the video in a window on an X display (run under
// Xvfb) exactly as without a display: SDL, which the engine starts for the window,
// must not take the host's signals over. Output goes to a terminal, so that what
// the program wrote before the signal is there to compare.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "clips.h"

namespace engine_test {
namespace {

constexpr char kUntilTheFullScreenPrompt[] =
    "main\r\n"
    "reel=1\r\n"
    "video=1\r\n"
    "Playlist count=1\r\n"
    "PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS\r\n";

bool WindowShown() {
  FILE* pipe = popen("xwininfo -name MyVideo >/dev/null 2>&1", "r");
  return pipe != nullptr && pclose(pipe) == 0;
}

// Every window on the display, for a failure's message.
std::string WindowTree() {
  FILE* pipe = popen("xwininfo -root -tree 2>&1", "r");
  if (pipe == nullptr) return "(no xwininfo)";
  std::string tree;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) tree += buffer;
  pclose(pipe);
  return tree;
}

struct Ended {
  std::string output;
  int status = -1;
  bool window = false;  // whether the video was in a window when the signal came
  std::string windows_then;  // the display's windows, when it was not
};

class DemoSignal : public testing::TestWithParam<int> {
 protected:
  Ended RunUntilSignal(bool with_display) {
    const std::filesystem::path directory =
        std::filesystem::path(REEL_TEST_WORK_DIR) / ("demo-signal-" + std::to_string(GetParam()));
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "InstallDir") << REEL_ENGINE_DIR << "\n";
    ChildOptions options;
    options.program = REEL_DEMO_PROGRAM;
    options.arguments = {ClipPath("sample.avi")};
    options.output = ChildOptions::Output::kTerminal;
    for (const char* name : {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "LD_LIBRARY_PATH",
                             "XDG_RUNTIME_DIR", "PULSE_SERVER"})
      options.environment.emplace_back(name, std::nullopt);
    if (!with_display) options.environment.emplace_back("DISPLAY", std::nullopt);
    options.environment.emplace_back("REEL_SETTINGS_DIR", directory.string());
    ChildProcess demo(options);
    Ended ended;
    if (!demo.WaitUntilWaitingForInput()) return ended;
    ended.window = with_display && WaitFor(WindowShown);
    if (with_display && !ended.window) ended.windows_then = WindowTree();
    demo.SendSignal(GetParam());
    ended.output = demo.ReadOutputToEnd();
    ended.status = demo.WaitForExit();
    return ended;
  }
};

TEST_P(DemoSignal, EndsTheProgramWithAWindowOpenAsWithout) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  const Ended headless = RunUntilSignal(false);
  EXPECT_EQ(headless.status, 1000 + GetParam());
  EXPECT_EQ(headless.output, kUntilTheFullScreenPrompt);

  const Ended windowed = RunUntilSignal(true);
  ASSERT_TRUE(windowed.window) << "no window titled MyVideo while reel-demo waited; the display held:\n"
                               << windowed.windows_then;
  EXPECT_EQ(windowed.status, headless.status);
  EXPECT_EQ(windowed.output, headless.output);
}

INSTANTIATE_TEST_SUITE_P(Signals, DemoSignal, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
                         });

}  // namespace
}  // namespace engine_test
