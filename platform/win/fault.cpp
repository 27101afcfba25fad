// Processor faults arrive as structured exceptions. The top-level filter is the
// last stop before the system's own crash report (or Wine's debugger); it hands
// the fault to the program and never returns. The clean-up's deadline is kept by
// a thread started with the trap, since starting one after a fault could wait
// for a heap or loader lock that the faulting code holds.
#include <windows.h>

#include <cstdint>

#include "platform.h"

namespace platform {
namespace {

constexpr int kOtherFault = 217;

struct FaultNumber {
  DWORD exception_code;
  int runtime_error;
};

// The runtime error number the report gives each kind of fault.
constexpr FaultNumber kFaultNumbers[] = {
    {EXCEPTION_ACCESS_VIOLATION, 216},     {EXCEPTION_IN_PAGE_ERROR, 216},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, 201}, {EXCEPTION_INT_DIVIDE_BY_ZERO, 200},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, 200},   {EXCEPTION_STACK_OVERFLOW, 202},
    {EXCEPTION_FLT_OVERFLOW, 205},         {EXCEPTION_FLT_UNDERFLOW, 206},
    {EXCEPTION_FLT_INVALID_OPERATION, 207}, {EXCEPTION_FLT_STACK_CHECK, 207},
    {EXCEPTION_FLT_DENORMAL_OPERAND, 207}, {EXCEPTION_FLT_INEXACT_RESULT, 207},
    {EXCEPTION_INT_OVERFLOW, 215},         {EXCEPTION_PRIV_INSTRUCTION, 218},
};

// Room left on the stack for the report after a stack overflow.
constexpr ULONG kStackGuarantee = 64 * 1024;

FaultHandler fault_handler = nullptr;
DWORD program_thread = 0;

DeadlineHandler deadline_handler = nullptr;
DWORD deadline_milliseconds = 0;
HANDLE deadline_armed = nullptr;     // set: the clock runs
HANDLE deadline_disarmed = nullptr;  // set: the clean-up finished in time

DWORD WINAPI KeepDeadline(void*) {
  WaitForSingleObject(deadline_armed, INFINITE);
  if (WaitForSingleObject(deadline_disarmed, deadline_milliseconds) == WAIT_TIMEOUT) deadline_handler();
  return 0;
}

const FaultNumber* KnownFault(DWORD exception_code) {
  for (const FaultNumber& entry : kFaultNumbers)
    if (entry.exception_code == exception_code) return &entry;
  return nullptr;
}

int RuntimeErrorOf(DWORD exception_code) {
  const FaultNumber* known = KnownFault(exception_code);
  return known != nullptr ? known->runtime_error : kOtherFault;
}

// Set on the program's thread once its fault handler runs.
bool in_fault_handler = false;

[[noreturn]] void HandOver(const EXCEPTION_RECORD& record) {
  in_fault_handler = true;
  fault_handler(RuntimeErrorOf(record.ExceptionCode), reinterpret_cast<std::uintptr_t>(record.ExceptionAddress));
  ExitProcess(static_cast<UINT>(kOtherFault));  // not reached: the handler ends the process
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* fault) {
  // A fault on one of the engine's own threads is the engine's: the system
  // deals with it as it would without this filter.
  if (GetCurrentThreadId() != program_thread) return EXCEPTION_CONTINUE_SEARCH;
  HandOver(*fault->ExceptionRecord);
}

// A fault inside the fault handler (in a clean-up it runs) never reaches the
// top-level filter on 32-bit Windows, which ends the process there as a nested
// exception, with no report. This handler sees every exception first and hands
// such a fault to the program too; every other exception goes its usual way.
LONG WINAPI OnFaultInsideHandler(EXCEPTION_POINTERS* fault) {
  if (GetCurrentThreadId() != program_thread || !in_fault_handler ||
      KnownFault(fault->ExceptionRecord->ExceptionCode) == nullptr)
    return EXCEPTION_CONTINUE_SEARCH;
  HandOver(*fault->ExceptionRecord);
}

}  // namespace

void InstallFaultTrap(FaultHandler on_fault) {
  fault_handler = on_fault;
  program_thread = GetCurrentThreadId();
  ULONG guarantee = kStackGuarantee;
  SetThreadStackGuarantee(&guarantee);
  SetUnhandledExceptionFilter(OnUnhandledException);
  AddVectoredExceptionHandler(0, OnFaultInsideHandler);
  deadline_armed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  deadline_disarmed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (deadline_armed != nullptr && deadline_disarmed != nullptr) {
    const HANDLE keeper =
        CreateThread(nullptr, 64 * 1024, KeepDeadline, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (keeper != nullptr) CloseHandle(keeper);
  }
}

// Without its thread (the system refused one at start) there is no deadline:
// the clean-up then runs as long as it takes.
void ArmFaultDeadline(unsigned seconds, DeadlineHandler on_expiry) {
  deadline_handler = on_expiry;
  deadline_milliseconds = seconds * 1000;
  if (deadline_armed != nullptr) SetEvent(deadline_armed);
}

void DisarmFaultDeadline() {
  if (deadline_disarmed != nullptr) SetEvent(deadline_disarmed);
}

}  // namespace platform
