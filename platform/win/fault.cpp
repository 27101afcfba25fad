// Processor faults arrive as structured exceptions. The top-level filter is the
// last stop before the system's own crash report (or Wine's debugger); it hands
// the fault to the program and never returns.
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

int RuntimeErrorOf(DWORD exception_code) {
  for (const FaultNumber& entry : kFaultNumbers)
    if (entry.exception_code == exception_code) return entry.runtime_error;
  return kOtherFault;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* fault) {
  // A fault on one of the engine's own threads is the engine's: the system
  // deals with it as it would without this filter.
  if (GetCurrentThreadId() != program_thread) return EXCEPTION_CONTINUE_SEARCH;
  const EXCEPTION_RECORD* record = fault->ExceptionRecord;
  fault_handler(RuntimeErrorOf(record->ExceptionCode), reinterpret_cast<std::uintptr_t>(record->ExceptionAddress));
  return EXCEPTION_EXECUTE_HANDLER;  // not reached: the handler ends the process
}

}  // namespace

void InstallFaultTrap(FaultHandler on_fault) {
  fault_handler = on_fault;
  program_thread = GetCurrentThreadId();
  ULONG guarantee = kStackGuarantee;
  SetThreadStackGuarantee(&guarantee);
  SetUnhandledExceptionFilter(OnUnhandledException);
}

}  // namespace platform
