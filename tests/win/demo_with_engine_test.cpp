// reel-demo.exe with the test engine, started with raw command lines through
// CreateProcess: what the engine receives as the file name, how handles print
// at this pointer width, and the fault report's address width.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "demo_fixture.h"
#include "transcripts.h"

namespace {

using e2e::kQuickRunLog;
using e2e::kQuickScenario;
using e2e::kTypicalInput;
using e2e::kTypicalOutput;
using e2e::Outcome;
using e2e::ReplaceOnce;

constexpr std::size_t kAddressDigits = 2 * sizeof(void*);

// Each case in a directory of its own, with the full engine alone on PATH and
// the quick run's scenario unless the case adds to it.
class DemoWithEngine : public e2e::DemoTest {
 protected:
  DemoWithEngine() { scenario = kQuickScenario; }

  Outcome Run(const std::string& line) {
    command_line = line;
    return RunToEnd(kTypicalInput);
  }
};

struct RawLine {
  const char* what;
  std::string line;
  std::string logged_name;  // empty: no file name, so the engine is never loaded
};

void PrintTo(const RawLine& raw, std::ostream* out) { *out << raw.what; }

const RawLine kRawLines[] = {
    {"quoted_name_with_blanks", "reel-demo \"My Movie (2).avi\"", "My Movie (2).avi"},
    {"empty_quoted_argument_before_a_name", "reel-demo \"\" movie.avi", "movie.avi"},
    {"quoted_stretch_inside_a_token", "reel-demo C:\\My\" Videos\"\\a.avi next", "C:\\x5cMy Videos\\x5ca.avi"},
    {"code_page_1252_name", "reel-demo caf\xE9.avi", "caf\\xc3\\xa9.avi"},
    {"quoted_program_name", "\"C:\\Program Files\\Reel\\reel-demo.exe\" movie.avi", "movie.avi"},
    {"no_argument", "reel-demo", ""},
    {"only_an_empty_quoted_argument", "reel-demo \"\"", ""},
};

class RawCommandLine : public DemoWithEngine, public testing::WithParamInterface<RawLine> {};

TEST_P(RawCommandLine, HandsTheEngineTheNameInUtf8) {
  const RawLine& raw = GetParam();
  const Outcome outcome = Run(raw.line);
  EXPECT_EQ(outcome.status, 0);
  if (raw.logged_name.empty()) {
    EXPECT_EQ(outcome.output, "give a video filename\r\n");
    EXPECT_EQ(Log(), "");
  } else {
    EXPECT_EQ(outcome.output, kTypicalOutput);
    EXPECT_EQ(Log(), ReplaceOnce(kQuickRunLog, "file_name=\"movie.avi\"", "file_name=\"" + raw.logged_name + "\""));
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, RawCommandLine, testing::ValuesIn(kRawLines),
                         [](const testing::TestParamInfo<RawLine>& info) { return info.param.what; });

// Handles print as the unsigned number of their bits, at whatever width a
// pointer has here: no sign at 2^31, and all of a 64-bit pointer's bits.
struct HandleValue {
  const char* what;
  std::string number;
  std::size_t needs_bits;
};

void PrintTo(const HandleValue& handle, std::ostream* out) { *out << handle.what; }

const HandleValue kHandleValues[] = {
    {"top_bit_of_32", "2147483648", 32},
    {"all_32_bits", "4294967295", 32},
    {"above_32_bits", "4294967296", 64},
};

class HandleWidth : public DemoWithEngine, public testing::WithParamInterface<HandleValue> {};

TEST_P(HandleWidth, PrintsTheHandlesBitsUnsigned) {
  const HandleValue& handle = GetParam();
  if (handle.needs_bits > 8 * sizeof(void*)) GTEST_SKIP() << "a pointer here has " << 8 * sizeof(void*) << " bits";
  scenario += "libreel_new return " + handle.number + "\n" + "libreel_playlist_get_input return " + handle.number + "\n";
  const Outcome outcome = Run("reel-demo movie.avi");
  EXPECT_EQ(outcome.output, ReplaceOnce(ReplaceOnce(kTypicalOutput, "reel=1000", "reel=" + handle.number), "input=2000",
                                        "input=" + handle.number));
  EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Values, HandleWidth, testing::ValuesIn(kHandleValues),
                         [](const testing::TestParamInfo<HandleValue>& info) { return info.param.what; });

TEST_F(DemoWithEngine, FaultReportNamesTheInstructionInAPointersDigits) {
  scenario += "libreel_playlist_add#1 fault\n";
  const Outcome outcome = Run("reel-demo movie.avi");
  const std::string log = Log();
  const std::string address = FaultAddress();
  EXPECT_TRUE(std::regex_match(address, std::regex("[0-9A-F]{" + std::to_string(kAddressDigits) + "}"))) << address;
  EXPECT_EQ(outcome.output, "main\r\nreel=1000\r\nRuntime error 216 at " + address + "\r\n");
  EXPECT_EQ(outcome.status, 216);
  // The guard destroyed the instance on the way out.
  EXPECT_TRUE(log.ends_with("libreel_destroy reel=1000\n")) << log;
}

// A libreel.dll in the folder the program is started from (beside the clip, say)
// is not the engine: the current folder is out of the DLL search, and the plain
// name still finds the engine along PATH.
TEST_F(DemoWithEngine, AForeignLibraryInTheCurrentFolderIsNotLoaded) {
  const std::filesystem::path folder = directory() / "clips";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::filesystem::path(e2e::kLacking3Engine) / "libreel.dll", folder / "libreel.dll");
  ChildOptions options = Prepare();
  options.working_directory = folder.string();
  const Outcome outcome = RunChildToEnd(options, kTypicalInput);
  EXPECT_EQ(outcome.output, kTypicalOutput);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(Log(), kQuickRunLog);
}

}  // namespace
