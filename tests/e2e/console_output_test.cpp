// Standard output: a pipe gets whole 128-byte blocks only, also while the
// program waits for Enter; a terminal gets every line and prompt before the
// program waits; output that cannot be written ends the process with the
// system's error code as its status.
#include "demo_fixture.h"
#include "system_traits.h"
#include "transcripts.h"

namespace e2e {
namespace {

// Each wait for Enter in a typical run, by the text written last before it.
struct Wait {
  std::string after;
  std::size_t piped;  // bytes a pipe has received by then
};

const std::vector<Wait> kTypicalWaits = {
    {"PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS\r\n", 0},
    {"PRESS ENTER to PAUSE", 128},
    {"PRESS ENTER to RESUME", 128},
    {"PRESS ENTER to MUTE", 128},
    {"PRESS ENTER to UNMUTE", 128},
    {"PRESS ENTER to STOP", 256},
    {"Ready\r\n", 256},
};

std::size_t WrittenThrough(const std::string& text) {
  const std::string_view output = kTypicalOutput;
  return output.find(text) + text.size();
}

TEST_F(DemoTest, PipeReceivesOnlyWholeBlocksWhileTheProgramWaits) {
  scenario = kQuickScenario;
  ChildProcess child(Prepare());
  std::string received;
  for (const Wait& wait : kTypicalWaits) {
    ASSERT_TRUE(child.WaitUntilWaitingForInput()) << "after " << wait.after;
    EXPECT_EQ(received.size() + child.OutputReady(), wait.piped) << "after " << wait.after;
    received += child.ReadOutput(wait.piped - received.size());
    EXPECT_LT(received.size(), WrittenThrough(wait.after));
    child.WriteInput("\n");
  }
  received += child.ReadOutputToEnd();
  EXPECT_EQ(received, kTypicalOutput);
  EXPECT_EQ(child.WaitForExit(), 0);
}

TEST_F(DemoTest, FileReceivesOnlyWholeBlocksWhileTheProgramWaits) {
  scenario = kQuickScenario;
  output = ChildOptions::Output::kFile;
  ChildProcess child(Prepare());
  for (const Wait& wait : kTypicalWaits) {
    ASSERT_TRUE(child.WaitUntilWaitingForInput()) << "after " << wait.after;
    EXPECT_EQ(OutputFile(), std::string_view(kTypicalOutput).substr(0, wait.piped)) << "after " << wait.after;
    child.WriteInput("\n");
  }
  EXPECT_EQ(child.WaitForExit(), 0);
  EXPECT_EQ(OutputFile(), kTypicalOutput);
}

// A fatal report still leaves the file complete: what was held, then the report.
TEST_F(DemoTest, FileIsCompleteAfterAFatalReport) {
  scenario = std::string(kQuickScenario) + "libreel_input_get_time#1 fault\n";
  output = ChildOptions::Output::kFile;
  EXPECT_EQ(RunToEnd(kTypicalInput).status, 216);
  const std::string_view typical = kTypicalOutput;
  EXPECT_EQ(OutputFile(), std::string(typical.substr(0, typical.find("time = "))) + "Runtime error 216 at " +
                              FaultAddress() + "\r\n");
}

TEST_F(DemoTest, TerminalSeesEveryPromptBeforeTheProgramWaits) {
  if (!kTerminalAvailable) GTEST_SKIP() << "no terminal to give the program on this system";
  scenario = kQuickScenario;
  output = ChildOptions::Output::kTerminal;
  ChildProcess child(Prepare());
  std::string received;
  for (const Wait& wait : kTypicalWaits) {
    ASSERT_TRUE(child.WaitUntilWaitingForInput()) << "after " << wait.after;
    received += child.ReadOutput(WrittenThrough(wait.after) - received.size());
    EXPECT_EQ(received, std::string_view(kTypicalOutput).substr(0, WrittenThrough(wait.after)));
    EXPECT_EQ(child.OutputReady(), 0u) << "after " << wait.after;
    child.WriteInput("\n");
  }
  EXPECT_EQ(child.WaitForExit(), 0);
  EXPECT_EQ(received, kTypicalOutput);
}

// Output nobody can receive: the first write that reaches the system fails and
// ends the process at once. The status is the error code (or the runtime's own
// number when standard output is not open at all).
struct UnwritableCase {
  std::string name;
  ChildOptions::Output output;
  std::vector<std::string> arguments;
  int status;
  std::string log;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

class UnwritableOutputTest : public DemoParamTest<UnwritableCase> {};

TEST_P(UnwritableOutputTest, EndsTheProcessAtTheFirstWrite) {
  arguments = GetParam().arguments;
  output = GetParam().output;
  scenario = kQuickScenario;
  EXPECT_EQ(RunToEnd(kTypicalInput).status, GetParam().status);
  EXPECT_EQ(Log(), GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableOutputTest,
    testing::Values(UnwritableCase{"ClosedNoArgument", ChildOptions::Output::kClosed, {}, 105, ""},
                    // "main" is written before the instance is made.
                    UnwritableCase{"ClosedWithEngine", ChildOptions::Output::kClosed, {"movie.avi"}, 105, "loaded\n"},
                    UnwritableCase{"ReadOnlyNoArgument", ChildOptions::Output::kReadOnly, {}, 105, ""},
                    UnwritableCase{"FullNoArgument", ChildOptions::Output::kFull, {}, kDeviceFullStatus, ""},
                    UnwritableCase{"FullWithEngine", ChildOptions::Output::kFull, {"movie.avi"}, kDeviceFullStatus,
                                   "loaded\n"}),
    [](const testing::TestParamInfo<UnwritableCase>& info) { return info.param.name; });

// A pipe whose reader has gone: nothing fails until the buffer is written out.
TEST_F(DemoTest, ReaderGoneFailsTheWriteAtShutdown) {
  arguments = {};
  ChildProcess child(Prepare());
  ASSERT_TRUE(child.WaitUntilWaitingForInput());
  child.CloseOutputReader();
  child.WriteInput("\n");
  EXPECT_EQ(child.WaitForExit(), kReaderGoneStatus);
}

TEST_F(DemoTest, ReaderGoneFailsTheWriteOfAFullBlockWithoutCleanUp) {
  scenario = kQuickScenario;
  ChildProcess child(Prepare());
  ASSERT_TRUE(child.WaitUntilWaitingForInput());
  child.CloseOutputReader();
  child.WriteInput(kTypicalInput);
  EXPECT_EQ(child.WaitForExit(), kReaderGoneStatus);
  // The block fills in the pause prompt; the instance is not destroyed.
  EXPECT_EQ(CalledEntryPoints(Log()),
            "new playlist_add playlist_items_count playlist_play playlist_isplaying playlist_get_input "
            "set_fullscreen get_fullscreen video_get_width video_get_height");
}

}  // namespace
}  // namespace e2e
