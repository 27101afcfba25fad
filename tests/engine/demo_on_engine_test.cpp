// The real reel-demo on the real engine, found through the machine-wide setting,
// with standard input at its end: the whole script runs through. Its transcript is
// compared byte for byte, except the playback time and position, which depend on
// the moment of the pause and are checked against each other and a range instead.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "clips.h"
#include "child_process.h"

namespace engine_test {
namespace {

// The engine with a display or sound of its own would make the run depend on the
// machine: the demo runs headless, as on a build server.
const std::vector<std::string> kMachineVariables = {"DISPLAY",         "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                    "SDL_AUDIODRIVER", "LD_LIBRARY_PATH", "REEL_SETTINGS_DIR",
                                                    "XDG_RUNTIME_DIR", "PULSE_SERVER"};

struct ProgramRun {
  std::string output;
  int exit_status = -1;
};

// The transcript from the paused length on, through resume, mute, unmute and stop.
std::string FromLengthToReady(std::int64_t length_ms) {
  return "length = " + std::to_string(length_ms) +
         "\r\n"
         "time = {TIME}\r\n"
         "position = {POSITION}\r\n"
         "PRESS ENTER to RESUMEPRESS ENTER to MUTEPRESS ENTER to UNMUTEvolume=100\r\n"
         "PRESS ENTER to STOPReady\r\n";
}

class DemoOnEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::filesystem::path(REEL_TEST_WORK_DIR) /
                ("settings-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(settings_);
    std::ofstream(settings_ / "InstallDir") << REEL_ENGINE_DIR << "\n";
  }

  ProgramRun RunDemo(const std::string& file) {
    ChildOptions options;
    options.program = REEL_DEMO_PROGRAM;
    options.arguments = {file};
    for (const std::string& name : kMachineVariables) options.environment.emplace_back(name, std::nullopt);
    options.environment.emplace_back("REEL_SETTINGS_DIR", settings_.string());
    ChildProcess demo(options);
    demo.CloseInput();
    ProgramRun run;
    run.output = demo.ReadOutputToEnd();
    run.exit_status = demo.WaitForExit();
    return run;
  }

  std::filesystem::path settings_;
};

// Matches a transcript in which {TIME} and {POSITION} stand for the printed values.
struct Timed {
  bool matched = false;
  std::int64_t time = 0;
  double position = 0;
};

Timed MatchTranscript(const std::string& output, const std::string& expected) {
  std::string pattern;
  for (std::size_t i = 0; i < expected.size();) {
    if (expected.compare(i, 6, "{TIME}") == 0) {
      pattern += "(-?[0-9]+)";
      i += 6;
    } else if (expected.compare(i, 10, "{POSITION}") == 0) {
      pattern += "(-?[0-9]+\\.[0-9]{3})";
      i += 10;
    } else {
      const char c = expected[i++];
      if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
      pattern += c;
    }
  }
  std::smatch match;
  Timed timed;
  timed.matched = std::regex_match(output, match, std::regex(pattern));
  if (timed.matched) {
    timed.time = std::stoll(match[1]);
    timed.position = std::stod(match[2]);
  }
  return timed;
}

TEST_F(DemoOnEngine, SampleClipRunsThroughTheWholeScript) {
  const ProbedFacts facts = ReadFacts("sample.avi");
  const ProgramRun run = RunDemo(ClipPath("sample.avi"));
  EXPECT_EQ(run.exit_status, 0);
  const std::string expected =
      "main\r\n"
      "reel=1\r\n"
      "video=1\r\n"
      "Playlist count=1\r\n"
      "PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS\r\n"
      "input=2\r\n"
      "width=" + std::to_string(facts.width) + "\r\n"
      "height=" + std::to_string(facts.height) + "\r\n"
      "PRESS ENTER to PAUSE" + FromLengthToReady(facts.duration_ms);
  const Timed timed = MatchTranscript(run.output, expected);
  ASSERT_TRUE(timed.matched) << run.output;
  // Paused after the three seconds of full screen, long before the end.
  EXPECT_GE(timed.time, 2500);
  EXPECT_LT(timed.time, facts.duration_ms);
  EXPECT_NEAR(timed.position, static_cast<double>(timed.time) / facts.duration_ms, 0.0005);
}

TEST_F(DemoOnEngine, AudioOnlyFileReportsEachVideoCallsException) {
  const std::string path = ClipPath("audio.mp3");
  const ProbedFacts facts = ReadFacts("audio.mp3");
  const ProgramRun run = RunDemo(path);
  EXPECT_EQ(run.exit_status, 0);
  const auto no_video = [&](const std::string& call) {
    return call + "\r\nexc.code=5\r\nexc.message=input 2 ('" + path + "') has no video\r\n";
  };
  const std::string expected = "main\r\n"
                               "reel=1\r\n"
                               "video=1\r\n"
                               "Playlist count=1\r\n"
                               "PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS\r\n"
                               "input=2\r\n" +
                               no_video("libreel_set_fullscreen") + no_video("libreel_get_fullscreen") + "width=0\r\n" +
                               no_video("libreel_video_get_width") + "height=0\r\n" +
                               no_video("libreel_video_get_height") +
                               "PRESS ENTER to PAUSE" + FromLengthToReady(facts.duration_ms);
  const Timed timed = MatchTranscript(run.output, expected);
  ASSERT_TRUE(timed.matched) << run.output;
  EXPECT_GE(timed.time, 0);
  EXPECT_LT(timed.time, facts.duration_ms);
}

TEST_F(DemoOnEngine, MissingFileIsReportedAfterPlayAndTheScriptEnds) {
  const std::string path = ClipPath("missing.avi");
  const ProgramRun run = RunDemo(path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output,
            "main\r\n"
            "reel=1\r\n"
            "video=1\r\n"
            "Playlist count=1\r\n"
            "libreel_playlist_play\r\n"
            "exc.code=3\r\n"
            "exc.message=cannot open '" + path + "': No such file or directory\r\n"
            "PRESS ENTER to RESUMEReady\r\n");
}

}  // namespace
}  // namespace engine_test
