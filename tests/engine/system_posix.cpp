#include <atomic>
#include <cstdlib>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "system.h"

namespace engine_test {

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

const bool kEngineDecodesAv1 = true;

const bool kFifosInFileSystem = true;

void ReleaseFifoReader(const char* path) {
  const int writer = open(path, O_WRONLY | O_NONBLOCK);  // fails at once when nobody reads
  if (writer >= 0) close(writer);
}

std::size_t PeakMemoryBytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // Linux counts in KiB
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

namespace {

std::atomic<int> forks{0};

// Counted in the parent once the child exists; registered before main, so no fork is missed.
[[maybe_unused]] const int kCountForks = pthread_atfork(nullptr, [] { ++forks; }, nullptr);

}  // namespace

std::optional<int> ForksSoFar() { return forks.load(); }

}  // namespace engine_test
