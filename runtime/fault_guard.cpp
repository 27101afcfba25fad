#include "fault_guard.h"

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

[[noreturn]] void OnFault(int runtime_error, std::uintptr_t instruction_address) {
  // Each clean-up leaves its guard first, so a second fault inside one goes on
  // with the guards outside it.
  while (live_guards > 0) {
    --live_guards;
    cleanups[live_guards](contexts[live_guards]);
  }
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
