#include <cstdlib>

#include <windows.h>

#include "system.h"

namespace engine_test {

// _putenv_s changes the C runtime's copy and the process's own block, which SDL reads.
void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }

const bool kFifosInFileSystem = false;

unsigned long ProcessId() { return GetCurrentProcessId(); }

}  // namespace engine_test
