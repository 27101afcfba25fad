// The shell has already split the command line. As on Windows, an empty argument
// does not count as the file name.
#include "platform.h"

namespace platform {

std::string VideoFileArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '\0') return argv[i];
  return {};
}

}  // namespace platform
