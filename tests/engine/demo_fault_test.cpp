// reel-demo on the real engine, with a processor fault inside a library function
// that the engine calls on the program's thread during libreel_playlist_play: while
// it opens the file (FFmpeg). The guard's libreel_destroy runs while that play is
// still inside the engine; the fault report has to come, byte for byte, and the
// process has to end with status 216. (The outputs open on the engine's own threads,
// never inside play, so SDL is not called on the program's thread there.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "clips.h"

namespace engine_test {
namespace {

struct FaultIn {
  const char* function;
  const char* audio_driver;  // null: no SDL audio, the engine's null output
};

void PrintTo(const FaultIn& fault, std::ostream* out) { *out << fault.function; }

class DemoFaultOnEngine : public testing::TestWithParam<FaultIn> {};

TEST_P(DemoFaultOnEngine, FaultInsidePlayIsReported) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer reports the guard's clean-up as a signal-unsafe call, and holds the "
                  "clean-up's alarm back from a thread that waits for a lock";
#endif
  const std::filesystem::path directory =
      std::filesystem::path(REEL_TEST_WORK_DIR) / ("demo-fault-" + std::string(GetParam().function));
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "InstallDir") << REEL_ENGINE_DIR << "\n";
  const std::filesystem::path fault_log = directory / "fault-address";
  std::filesystem::remove(fault_log);

  ChildOptions options;
  options.program = REEL_DEMO_PROGRAM;
  options.arguments = {ClipPath("av.avi")};
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "LD_LIBRARY_PATH",
                           "XDG_RUNTIME_DIR", "PULSE_SERVER"})
    options.environment.emplace_back(name, std::nullopt);
  options.environment.emplace_back("REEL_SETTINGS_DIR", directory.string());
  options.environment.emplace_back("LD_PRELOAD", REEL_FFMPEG_FAULT_SHIM);
  options.environment.emplace_back("REEL_TEST_FAULT_IN", GetParam().function);
  if (GetParam().audio_driver != nullptr) options.environment.emplace_back("SDL_AUDIODRIVER", GetParam().audio_driver);
  options.environment.emplace_back("REEL_TEST_FAULT_LOG", fault_log.string());
  // The preloaded library comes before the sanitizer's runtime, which is otherwise refused.
  options.environment.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
  ChildProcess demo(options);
  demo.CloseInput();
  const std::string output = demo.ReadOutputToEnd();
  const int status = demo.WaitForExit();

  std::ostringstream address;
  address << std::ifstream(fault_log).rdbuf();
  ASSERT_FALSE(address.str().empty()) << "the engine never called " << GetParam().function;
  EXPECT_EQ(status, 216);
  EXPECT_EQ(output,
            "main\r\n"
            "reel=1\r\n"
            "video=1\r\n"
            "Playlist count=1\r\n"
            "Runtime error 216 at " + address.str() + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Functions, DemoFaultOnEngine,
                         testing::Values(FaultIn{"avformat_find_stream_info", nullptr}),
                         [](const testing::TestParamInfo<FaultIn>& info) { return std::string(info.param.function); });

}  // namespace
}  // namespace engine_test
