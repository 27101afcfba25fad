#include <cstdlib>

#include "system.h"

namespace engine_test {

// _putenv_s changes the C runtime's copy and the process's own block, which SDL reads.
void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }

const bool kFifosInFileSystem = false;

}  // namespace engine_test
