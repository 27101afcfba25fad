/*
 * Classifies standard input and output by their descriptors' access mode and file type, and moves
 * raw bytes through them, retrying calls that a signal interrupted.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform.h"

namespace platform {
namespace {

StreamState StateOf(int fd, int wanted_access) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return StreamState::kNotOpen;
  const int access = flags & O_ACCMODE;
  // A stream held the wrong way round counts as not open: input opened O_WRONLY is neither O_RDWR
  // nor the wanted O_RDONLY.
  if (access != O_RDWR && access != wanted_access) return StreamState::kNotOpen;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISCHR(status.st_mode)) return StreamState::kCharacterDevice;
  return StreamState::kFileOrPipe;
}

}  // namespace

StreamState StandardInputState() { return StateOf(STDIN_FILENO, O_RDONLY); }

StreamState StandardOutputState() {
  // A reader that went away must show up as a failed write, not end the process
  // unreported.
  std::signal(SIGPIPE, SIG_IGN);
  return StateOf(STDOUT_FILENO, O_WRONLY);
}

IoResult WriteStandardOutput(const char* data, std::size_t size) {
  IoResult result;
  while (result.bytes < size) {
    const ssize_t written = write(STDOUT_FILENO, data + result.bytes, size - result.bytes);
    if (written < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      break;
    }
    // A pipe may take only part: after 300 of 1000 bytes, the next write offers the 700 from
    // offset 300.
    result.bytes += static_cast<std::size_t>(written);
  }
  return result;
}

IoResult ReadStandardInput(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, capacity);
    // A short read returns at once; 0 is the end of input.
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

}  // namespace platform
