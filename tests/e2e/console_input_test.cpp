// Standard input: a line ends at LF only; the end of input and a Ctrl+Z end
// every later read at once; input that cannot be read ends the process.
#include <filesystem>
#include <fstream>
#include <regex>

#include "demo_fixture.h"
#include "transcripts.h"

namespace e2e {
namespace {

// Input left open after these bytes: only its end or a Ctrl+Z lets the
// program run through without further Enter presses.
struct EndOfInputCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string input;
  bool close_input;
  std::string output;
};

void PrintTo(const EndOfInputCase& c, std::ostream* out) { *out << c.name; }

std::vector<EndOfInputCase> EndOfInputCases() {
  const std::vector<std::string> movie{"movie.avi"};
  return {
      {"ClosedAtOnce", movie, "", true, kTypicalOutput},
      {"ClosedAfterTwoLines", movie, "\n\n", true, kTypicalOutput},
      {"CtrlZFirst", movie, "\x1a", false, kTypicalOutput},
      {"CtrlZAfterTwoLines", movie, "\n\n\x1a\n\n\n\n\n\n", false, kTypicalOutput},
      {"CtrlZInsideALine", movie,
       "abc\x1a"
       "def\n\n\n\n\n\n\n",
       false, kTypicalOutput},
      {"SevenLines", movie, kTypicalInput, false, kTypicalOutput},
      {"NoArgumentClosed", {}, "", true, "give a video filename\r\n"},
      {"NoArgumentCtrlZ", {}, "\x1a", false, "give a video filename\r\n"},
  };
}

class EndOfInputTest : public DemoParamTest<EndOfInputCase> {};

TEST_P(EndOfInputTest, LetsTheProgramRunThrough) {
  const EndOfInputCase& c = GetParam();
  arguments = c.arguments;
  scenario = kQuickScenario;
  ChildProcess child(Prepare());
  child.WriteInput(c.input);
  if (c.close_input) child.CloseInput();
  EXPECT_EQ(child.ReadOutputToEnd(), c.output);
  EXPECT_EQ(child.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndOfInputTest, testing::ValuesIn(EndOfInputCases()),
                         [](const testing::TestParamInfo<EndOfInputCase>& info) { return info.param.name; });

// Bytes written at the first prompt, and how far the script has got when the
// program waits again: the number of engine calls made by then (5 at the
// first prompt, 10 at the second, 15 at the third).
struct LineCase {
  std::string name;
  std::string input;
  std::size_t calls;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

std::vector<LineCase> LineCases() {
  return {
      {"Nothing", "", 5},
      {"CrAlone", "\r", 5},
      {"TextWithoutLineEnd", "abc", 5},
      {"OneLine", "\n", 10},
      {"CrInsideALine", "abc\rdef\n", 10},
      {"LongerThanABlock", std::string(300, 'x') + "\n", 10},
      {"TwoLinesInOneWrite", "a\nb\n", 15},
      {"CrLfLines", "\r\n\r\n", 15},
      {"LineEndsAcrossBlocks", std::string(127, 'x') + "\n\n", 15},
  };
}

class LineTest : public DemoParamTest<LineCase> {};

TEST_P(LineTest, EndsOnlyAtLineFeed) {
  scenario = kQuickScenario;
  ChildProcess child(Prepare());
  child.WriteInput(GetParam().input);
  ASSERT_TRUE(child.WaitUntilWaitingForInput());
  const std::string calls = CalledEntryPoints(Log());
  EXPECT_EQ(static_cast<std::size_t>(std::count(calls.begin(), calls.end(), ' ') + 1), GetParam().calls) << calls;
  child.WriteInput(kTypicalInput);
  child.CloseInput();
  EXPECT_EQ(child.ReadOutputToEnd(), kTypicalOutput);
  EXPECT_EQ(child.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineTest, testing::ValuesIn(LineCases()),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// With no standard input to read, the first read ends the process through the
// fatal error report, before any clean-up: the instance is not destroyed. So also
// when the engine holds a file open by then: a closed standard input must not
// become that file, whose bytes would be read as Enter presses.
struct NoInputCase {
  std::string name;
  ChildOptions::Input input;
  std::vector<std::string> arguments;
  std::string output;  // before the report
  std::string calls;
  std::string held_file;  // bytes of a file the engine opens in playlist_add and holds; empty: none
};

void PrintTo(const NoInputCase& c, std::ostream* out) { *out << c.name; }

class NoInputTest : public DemoParamTest<NoInputCase> {};

TEST_P(NoInputTest, EndsWithRuntimeError104) {
  arguments = GetParam().arguments;
  input = GetParam().input;
  scenario = kQuickScenario;
  if (!GetParam().held_file.empty()) {
    const std::filesystem::path held = directory() / "held.avi";
    std::ofstream(held, std::ios::binary) << GetParam().held_file;
    scenario += "libreel_playlist_add open \"" + held.generic_string() + "\"\n";
  }
  const Outcome outcome = RunToEnd();
  EXPECT_EQ(outcome.status, 104);
  ASSERT_TRUE(outcome.output.starts_with(GetParam().output)) << outcome.output;
  const std::string report = outcome.output.substr(GetParam().output.size());
  EXPECT_TRUE(std::regex_match(report, std::regex(sizeof(void*) == 8 ? "Runtime error 104 at [0-9A-F]{16}\r\n"
                                                                     : "Runtime error 104 at [0-9A-F]{8}\r\n")))
      << report;
  EXPECT_EQ(CalledEntryPoints(Log()), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoInputTest,
    testing::Values(
        NoInputCase{"ClosedAtTheFinalWait", ChildOptions::Input::kClosed, {}, "give a video filename\r\n", "", ""},
        NoInputCase{"WriteOnlyAtTheFinalWait", ChildOptions::Input::kWriteOnly, {}, "give a video filename\r\n", "", ""},
        NoInputCase{"ClosedAtTheFirstPrompt",
                    ChildOptions::Input::kClosed,
                    {"movie.avi"},
                    "main\r\nreel=1000\r\nvideo=1\r\nPlaylist count=1\r\n"
                    "PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS\r\n",
                    "new playlist_add playlist_items_count playlist_play playlist_isplaying",
                    ""},
        NoInputCase{"ClosedWhileTheEngineHoldsAFile",
                    ChildOptions::Input::kClosed,
                    {"movie.avi"},
                    "main\r\nreel=1000\r\nvideo=1\r\nPlaylist count=1\r\n"
                    "PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS\r\n",
                    "new playlist_add playlist_items_count playlist_play playlist_isplaying",
                    std::string(16, '\n')}),
    [](const testing::TestParamInfo<NoInputCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
