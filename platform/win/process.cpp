#include <windows.h>

#include "platform.h"

namespace platform {

// Nothing of the C runtime's own shutdown is wanted: the console has written out
// what it holds, and the engine's threads may still be running. Nor the DLLs':
// ExitProcess would run every DLL's detach code, which may wait for a lock that
// a faulting engine call still holds.
void EndProcess(int exit_status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_status));
  ExitProcess(static_cast<UINT>(exit_status));  // not reached: terminating itself does not return
}

}  // namespace platform
