#include "fault_guard.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform.h"
#include "console.h"

namespace fault_guard {
namespace {

// Plain arrays: the fault path must not allocate.
constexpr std::size_t kMaxGuards = 8;
Guard::Cleanup cleanups[kMaxGuards];
void* contexts[kMaxGuards];
std::size_t live_guards = 0;

// How long the clean-ups after a fault may take together. A fault inside an
// engine call leaves the engine holding what it held, so destroying the instance
// can wait for ever for the lock of the very call that faulted; the report then
// comes without the rest of the clean-up.
constexpr unsigned kCleanupSeconds = 3;

// The fault being reported, for the deadline's report on another thread.
std::atomic<int> fault_number{0};
std::atomic<std::uintptr_t> fault_address{0};
bool deadline_armed = false;

void ReportWithoutCleanup() { console::FatalError(fault_number, fault_address); }

[[noreturn]] void OnFault(int runtime_error, std::uintptr_t instruction_address) {
  // A fault inside a clean-up comes here again: the first fault's deadline
  // still holds, and the report names the newest fault.
  fault_number = runtime_error;
  fault_address = instruction_address;
  if (!deadline_armed && live_guards > 0) {
    deadline_armed = true;
    platform::ArmFaultDeadline(kCleanupSeconds, ReportWithoutCleanup);
  }
  // Each clean-up leaves its guard first, so a second fault inside one goes on
  // with the guards outside it.
  while (live_guards > 0) {
    --live_guards;
    cleanups[live_guards](contexts[live_guards]);
  }
  platform::DisarmFaultDeadline();
  console::FatalError(runtime_error, instruction_address);
}

}  // namespace

void InstallFaultReport() { platform::InstallFaultTrap(OnFault); }

Guard::Guard(Cleanup cleanup, void* context) {
  if (live_guards == kMaxGuards) std::abort();
  cleanups[live_guards] = cleanup;
  contexts[live_guards] = context;
  ++live_guards;
}

Guard::~Guard() { --live_guards; }

}  // namespace fault_guard
