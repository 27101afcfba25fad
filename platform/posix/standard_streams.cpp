#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform.h"

namespace platform {

void HoldClosedStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    const int wrong_way = stream == STDOUT_FILENO ? O_RDONLY : O_WRONLY;
    // The lowest free descriptor, which is this one: those below are open by now.
    const int held = open("/dev/null", wrong_way);
    if (held >= 0 && held != stream) {
      dup2(held, stream);
      close(held);
    }
  }
}

}  // namespace platform
