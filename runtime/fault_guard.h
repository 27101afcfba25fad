// Clean-ups that still run when a processor fault ends the process.
//
// A fault that nothing handles unwinds every live guard, innermost first, then
// ends the process through the fatal error report with the fault's number and
// the faulting instruction's address. The clean-ups get a few seconds together:
// one that waits for what the faulting code still holds does not keep the report
// from coming, nor the process from ending. A failed console operation is no such
// fault: it ends the process without running any guard.
#pragma once

namespace fault_guard {

void InstallFaultReport();

class Guard {
 public:
  using Cleanup = void (*)(void* context);
  Guard(Cleanup cleanup, void* context);
  ~Guard();  // leaves the guarded stretch; runs nothing
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

}  // namespace fault_guard
