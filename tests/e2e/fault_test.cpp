// A processor fault inside an engine call: the instance is destroyed on the
// way out when the fault comes after libreel_new returned and before the
// script's own libreel_destroy; then the report names the faulting
// instruction, the status is 216, and the final wait does not happen. A destroy
// that never returns (as one waiting for a lock that the faulting call holds)
// delays the report by the clean-up's deadline, no more.
#include "demo_fixture.h"
#include "transcripts.h"

namespace e2e {
namespace {

struct FaultCase {
  std::string name;
  std::string scenario;     // the fault, and whatever leads up to it
  std::string output;       // before the report
  std::string after_fault;  // the log after the faulting call
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

constexpr char kDestroyed[] = "libreel_destroy reel=1000\n";

std::vector<FaultCase> FaultCases() {
  const std::string_view typical = kTypicalOutput;
  const auto through = [typical](std::string_view text) {
    return std::string(typical.substr(0, typical.find(text) + text.size()));
  };
  return {
      // No instance yet, so nothing to destroy.
      {"InsideNew", "libreel_new#1 fault\n", "main\r\n", ""},
      {"InsideTheFirstGuardedCall", "libreel_playlist_add#1 fault\n", through("reel=1000\r\n"), kDestroyed},
      {"AfterAPrompt", "libreel_video_get_width#1 fault\n", through("input=2000\r\n"), kDestroyed},
      {"InsideExceptionClear", "libreel_playlist_items_count#1 raise 3 \"x\"\nlibreel_exception_clear#1 fault\n",
       through("Playlist count=1\r\n") + Report("libreel_playlist_items_count", "3", "x"), kDestroyed},
      {"InsideTheLastGuardedCall", "libreel_playlist_stop#1 fault\n", through("PRESS ENTER to STOP"), kDestroyed},
      {"CleanupThatNeverReturns", "libreel_video_get_width#1 fault\nlibreel_destroy#1 hang\n",
       through("input=2000\r\n"), kDestroyed},
      {"InsideTheCleanup", "libreel_playlist_play#1 fault\nlibreel_destroy#1 fault\n", through("Playlist count=1\r\n"),
       std::string(kDestroyed) + "fault_instruction={ADDRESS}\n"},
      // The script's own destroy is outside the guard: it is not run twice.
      {"InsideDestroy", "libreel_destroy#1 fault\n", through("PRESS ENTER to STOP"), ""},
  };
}

class FaultTest : public DemoParamTest<FaultCase> {};

TEST_P(FaultTest, DestroysTheInstanceAndReportsTheFaultingInstruction) {
  scenario = std::string(kQuickScenario) + GetParam().scenario;
  ChildProcess child(Prepare());
  // Left open: a final wait would never end.
  child.WriteInput(kTypicalInput);
  const std::string output = child.ReadOutputToEnd();
  EXPECT_EQ(child.WaitForExit(), 216);
  EXPECT_EQ(output, GetParam().output + "Runtime error 216 at " + FaultAddress() + "\r\n");
  const std::string log = Log();
  const std::size_t fault = log.find("fault_instruction=");
  ASSERT_NE(fault, std::string::npos) << log;
  std::string after_fault = GetParam().after_fault;
  const std::size_t address = after_fault.find("{ADDRESS}");
  if (address != std::string::npos) after_fault.replace(address, 9, FaultAddress());
  EXPECT_EQ(log.substr(log.find('\n', fault) + 1), after_fault);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTest, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
