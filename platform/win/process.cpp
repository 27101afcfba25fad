#include <windows.h>

#include "platform.h"

namespace platform {

// Nothing of the C runtime's own shutdown is wanted: the console has written out
// what it holds, and the engine's threads may still be running.
void EndProcess(int exit_status) { ExitProcess(static_cast<UINT>(exit_status)); }

}  // namespace platform
