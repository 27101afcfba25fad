// The machine-wide "InstallDir" setting is a file of that name in the settings
// directory: REEL_SETTINGS_DIR when set, else the directory that the engine's
// installation puts it in (REEL_DEFAULT_SETTINGS_DIR, from the build). Its bytes
// are the installation directory; one line end after it, as an editor or echo
// leaves it, is not part of the value. Only a regular file of at most
// setting::kMaxBytes is read: a directory, a FIFO (whose open would wait for a
// writer), a device or a longer file counts as no setting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform.h"
#include "setting_location.h"

namespace platform {
namespace {

// Up to `limit` bytes; nullopt when a read fails.
std::optional<std::string> ReadAtMost(int file, std::size_t limit) {
  std::string bytes(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t result = read(file, bytes.data() + got, limit - got);
    if (result == 0) break;
    if (result < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(result);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::optional<std::string> ReadInstallDirSetting() {
  const char* directory = std::getenv(setting::kDirectoryVariable);
  if (directory == nullptr || *directory == '\0') directory = REEL_DEFAULT_SETTINGS_DIR;
  const std::string path = std::string(directory) + "/" + setting::kName;
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> value;
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) value = ReadAtMost(file, setting::kMaxBytes + 1);
  close(file);
  // One byte more than the bound tells a file that is too long (or grew meanwhile).
  if (!value || value->size() > setting::kMaxBytes) return std::nullopt;
  if (value->ends_with('\n')) value->pop_back();
  if (value->ends_with('\r')) value->pop_back();
  return value;
}

}  // namespace platform
