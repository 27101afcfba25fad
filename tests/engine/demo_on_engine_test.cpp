// The real reel-demo on the real engine, found through the machine-wide setting,
// with standard input at its end: the whole script runs through. Its transcript is
// compared byte for byte, except the playback time and position, which depend on
// the moment of the pause and are checked against each other and a range instead.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "child_process.h"
#include "clips.h"
#include "demo_engine.h"

namespace engine_test {
namespace {

// The engine with a display or sound of its own would make the run depend on the
// machine: the demo runs headless, as on a build server.
const std::vector<std::string> kMachineVariables = {"DISPLAY",         "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                    "SDL_AUDIODRIVER", "XDG_RUNTIME_DIR", "PULSE_SERVER"};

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
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    installation_ = InstallDemo(name);
  }
  void TearDown() override { UninstallDemo(); }

  // `argument` in the system's narrow character set.
  ProgramRun RunDemo(const std::string& argument, ChildOptions::Input input = ChildOptions::Input::kPipe) {
    ChildOptions options;
    options.program = installation_.program;
    options.arguments = {argument};
    options.input = input;
    for (const std::string& name : kMachineVariables) options.environment.emplace_back(name, std::nullopt);
    for (const auto& change : installation_.environment) options.environment.push_back(change);
    ChildProcess demo(options);
    if (input == ChildOptions::Input::kPipe) demo.CloseInput();
    ProgramRun run;
    run.output = demo.ReadOutputToEnd();
    run.exit_status = demo.WaitForExit();
    return run;
  }

  DemoInstallation installation_;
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

// The whole script on the sample clip (or a copy of it), paused after the three
// seconds of full screen, long before its end.
void ExpectSampleTranscript(const ProgramRun& run) {
  const ProbedFacts facts = ReadFacts("sample.avi");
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
  // The clock stood still while paused: the position, asked after the time, is the same moment.
  EXPECT_NEAR(timed.position, static_cast<double>(timed.time) / facts.duration_ms, 0.0005);
}

TEST_F(DemoOnEngine, SampleClipRunsThroughTheWholeScript) { ExpectSampleTranscript(RunDemo(ClipPath("sample.avi"))); }

// Started with its standard input closed, the program finds it not open at its first
// read, though the engine has opened the clip by then: the clip's bytes are never
// read as Enter presses.
TEST_F(DemoOnEngine, ClosedInputIsNotTheClip) {
  const ProgramRun run = RunDemo(ClipPath("sample.avi"), ChildOptions::Input::kClosed);
  EXPECT_EQ(run.exit_status, 104);
  EXPECT_TRUE(std::regex_match(run.output, std::regex("main\r\nreel=1\r\nvideo=1\r\nPlaylist count=1\r\n"
                                                      "PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS\r\n"
                                                      "Runtime error 104 at [0-9A-F]+\r\n")))
      << run.output;
}

// A name the program takes in the system's narrow character set and hands the
// engine in UTF-8; each holds characters of one Windows code page.
struct NonAsciiName {
  const char* code_page;
  const char* utf8;
};

void PrintTo(const NonAsciiName& name, std::ostream* out) { *out << name.code_page; }

class NonAsciiFileName : public DemoOnEngine, public ::testing::WithParamInterface<NonAsciiName> {};

TEST_P(NonAsciiFileName, OpensAndRunsThroughTheWholeScript) {
  const std::string name = GetParam().utf8;
  const std::filesystem::path copy = std::filesystem::u8path(ClipPath(name));
  std::filesystem::remove(copy);
  std::filesystem::copy_file(std::filesystem::u8path(ClipPath("sample.avi")), copy);
  const std::optional<std::string> argument = NarrowArgument(ClipPath(name));
  ASSERT_TRUE(argument) << "the narrow character set here cannot write " << name;
  ExpectSampleTranscript(RunDemo(*argument));
  std::filesystem::remove(copy);
}

INSTANTIATE_TEST_SUITE_P(Names, NonAsciiFileName,
                         ::testing::Values(NonAsciiName{"cp1252", "caf\xC3\xA9 cr\xC3\xA8me.avi"},
                                           NonAsciiName{"cp1251", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.avi"},
                                           NonAsciiName{"cp932", "\xE5\x8B\x95\xE7\x94\xBB.avi"}),
                         [](const ::testing::TestParamInfo<NonAsciiName>& info) { return info.param.code_page; });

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
