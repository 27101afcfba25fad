#include <cstdlib>

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#include <tlhelp32.h>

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

std::size_t ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  std::size_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

}  // namespace engine_test
