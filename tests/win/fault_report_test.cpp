// Processor faults on the program's thread end in the fatal error report, after
// the guarded stretch's clean-up, with the fault's runtime error number as the
// exit status; a fault on another thread is left to the system.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "child_process.h"

namespace {

struct FaultCase {
  const char* kind;
  int runtime_error;
};

const FaultCase kFaultCases[] = {
    {"access-violation", 216},       {"divide-by-zero", 200}, {"illegal-instruction", 217},
    {"privileged-instruction", 218}, {"stack-overflow", 202},
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.kind; }

constexpr int kAddressDigits = 2 * sizeof(void*);

std::string FirstLine(const std::string& output) { return output.substr(0, output.find("\r\n")); }

struct ProbeRun {
  std::string output;
  DWORD exit_code;  // as the system reports it: an exception code is above INT_MAX
};

ProbeRun RunProbe(const std::string& kind) {
  ChildOptions probe;
  probe.program = FAULT_PROBE_PATH;
  probe.arguments = {kind};
  const ChildOutcome outcome = RunChildToEnd(probe);
  return {outcome.output, static_cast<DWORD>(outcome.status)};
}

class FaultReport : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultReport, RunsTheCleanUpThenReportsTheFaultingInstruction) {
  const FaultCase& fault = GetParam();
  const ProbeRun outcome = RunProbe(fault.kind);

  const std::string at = FirstLine(outcome.output);
  ASSERT_TRUE(std::regex_match(at, std::regex("at ([0-9A-F]{" + std::to_string(kAddressDigits) + "}|unknown)")))
      << outcome.output;
  std::string number = std::to_string(fault.runtime_error);
  if (at == "at unknown") {
    // Where the stack runs out is not known in advance; the report still
    // names an instruction in the program's own address format.
    const std::regex expected("at unknown\r\nclean-up\r\nRuntime error " + number + " at [0-9A-F]{" +
                              std::to_string(kAddressDigits) + "}\r\n");
    EXPECT_TRUE(std::regex_match(outcome.output, expected)) << outcome.output;
  } else {
    EXPECT_EQ(outcome.output, at + "\r\nclean-up\r\nRuntime error " + number + " " + at + "\r\n");
  }
  EXPECT_EQ(outcome.exit_code, static_cast<DWORD>(fault.runtime_error));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultReport, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           std::string name = info.param.kind;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(FaultReport, LeavesAFaultOnAnotherThreadToTheSystem) {
  const ProbeRun outcome = RunProbe("other-thread");
  // The system ends the process at once: nothing of the buffered output, no
  // clean-up, no report.
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.exit_code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

}  // namespace
