// Raises one kind of processor fault under the program's fault report, inside a
// guarded stretch:  fault_probe KIND
// Its first line names the faulting instruction's address, as the report will;
// the guard's clean-up writes "clean-up".
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "console.h"
#include "fault_guard.h"
#include "number_format.h"

// Each faulting instruction carries a label of its own, so the address it
// faults at is known before it runs.
extern "C" void ProbeAccessViolation() asm("probe_access_violation");
extern "C" const char kAccessViolationAt[] asm("probe_access_violation_at");
extern "C" void ProbeDivideByZero() asm("probe_divide_by_zero");
extern "C" const char kDivideByZeroAt[] asm("probe_divide_by_zero_at");
extern "C" void ProbeIllegalInstruction() asm("probe_illegal_instruction");
extern "C" const char kIllegalInstructionAt[] asm("probe_illegal_instruction_at");
extern "C" void ProbePrivilegedInstruction() asm("probe_privileged_instruction");
extern "C" const char kPrivilegedInstructionAt[] asm("probe_privileged_instruction_at");

asm(R"(
    .text
    .globl probe_access_violation, probe_access_violation_at
probe_access_violation:
probe_access_violation_at:
    movl $0, 0
    ret
    .globl probe_divide_by_zero, probe_divide_by_zero_at
probe_divide_by_zero:
    xorl %ecx, %ecx
    movl $1, %eax
    cltd
probe_divide_by_zero_at:
    idivl %ecx
    ret
    .globl probe_illegal_instruction, probe_illegal_instruction_at
probe_illegal_instruction:
probe_illegal_instruction_at:
    ud2
    ret
    .globl probe_privileged_instruction, probe_privileged_instruction_at
probe_privileged_instruction:
probe_privileged_instruction_at:
    hlt
    ret
)");

namespace {

void WriteCleanup(void*) { console::WriteLine("clean-up"); }

// "at ADDRESS" in the report's own format, or "at unknown".
void WriteFaultAddress(const void* address) {
  if (address == nullptr) {
    console::WriteLine("at unknown");
    return;
  }
  const std::string report(FormatRuntimeErrorReport(0, reinterpret_cast<std::uintptr_t>(address)).view());
  console::WriteLine(report.substr(report.rfind(" at ") + 1));
}

// Runs through any stack; the volatile frame keeps it a real recursion.
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0];
}

DWORD WINAPI FaultOnOwnThread(void*) {
  ProbeAccessViolation();
  return 0;
}

struct Kind {
  const char* name;
  const void* fault_at;  // null when not known in advance
  void (*raise)();
};

const Kind kKinds[] = {
    {"access-violation", kAccessViolationAt, ProbeAccessViolation},
    {"divide-by-zero", kDivideByZeroAt, ProbeDivideByZero},
    {"illegal-instruction", kIllegalInstructionAt, ProbeIllegalInstruction},
    {"privileged-instruction", kPrivilegedInstructionAt, ProbePrivilegedInstruction},
    {"stack-overflow", nullptr, [] { Recurse(0); }},
    // A thread that is not the program's: its fault is left to the system.
    {"other-thread", kAccessViolationAt,
     [] { WaitForSingleObject(CreateThread(nullptr, 0, FaultOnOwnThread, nullptr, 0, nullptr), INFINITE); }},
};

}  // namespace

int main(int argc, char** argv) {
  fault_guard::InstallFaultReport();
  for (const Kind& kind : kKinds) {
    if (argc != 2 || std::strcmp(argv[1], kind.name) != 0) continue;
    WriteFaultAddress(kind.fault_at);
    fault_guard::Guard guard(WriteCleanup, nullptr);
    kind.raise();
    console::WriteLine("no fault");
    return 0;
  }
  console::WriteLine("unknown kind");
  console::Flush();
  return 2;
}
