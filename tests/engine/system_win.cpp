#include <cstdlib>

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "system.h"

namespace engine_test {

// _putenv_s changes the C runtime's copy and the process's own block, which SDL reads.
void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }

const bool kEngineDecodesAv1 = false;

const bool kFifosInFileSystem = false;

void ReleaseFifoReader(const char*) {}

std::size_t PeakMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

std::optional<int> ForksSoFar() { return std::nullopt; }

}  // namespace engine_test
