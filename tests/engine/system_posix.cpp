#include <cstdlib>

#include <unistd.h>

#include "system.h"

namespace engine_test {

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

const bool kFifosInFileSystem = true;

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

}  // namespace engine_test
