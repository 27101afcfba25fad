#include <cstdlib>

#include "system.h"

namespace engine_test {

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

const bool kFifosInFileSystem = true;

}  // namespace engine_test
