// The main of every Windows test program.
//
// On Windows GoogleTest keeps its per-thread values (a case's traces and results)
// with a watcher thread for each thread that used them, which waits for that
// thread to end and then frees them. The main thread ends only with the process,
// so its watcher would still be waiting when the process exits, and 32-bit Wine
// now and then faults while it ends a thread that waits so: the program is killed
// by SIGSEGV after its summary said it passed. So the cases run on a thread of
// their own, and the process exits once the other threads, that thread's watcher
// among them, have ended.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <thread>
#include <vector>

namespace {

// Longer than a watcher takes to free its thread's values; short enough that a
// thread left running on purpose (an output opener held in a library that does
// not return) costs little.
constexpr DWORD kOtherThreadsWaitMs = 2000;

// The process's other threads, opened to wait for.
std::vector<HANDLE> OtherThreads() {
  std::vector<HANDLE> threads;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return threads;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId()) continue;
    if (HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, entry.th32ThreadID)) threads.push_back(thread);
  }
  CloseHandle(snapshot);
  return threads;
}

void WaitForOtherThreads(DWORD bound_ms) {
  const DWORD deadline = GetTickCount() + bound_ms;
  for (HANDLE thread : OtherThreads()) {
    const DWORD left = deadline - GetTickCount();
    WaitForSingleObject(thread, static_cast<LONG>(left) > 0 ? left : 0);
    CloseHandle(thread);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int result = 1;
  std::thread cases([&] {
    testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  });
  cases.join();
  WaitForOtherThreads(kOtherThreadsWaitMs);
  return result;
}
