// The machine-wide "InstallDir" setting is a file of that name in the settings
// directory: REEL_SETTINGS_DIR when set, else the directory that the engine's
// installation puts it in (REEL_DEFAULT_SETTINGS_DIR, from the build). Its bytes
// are the installation directory; one line end after it, as an editor or echo
// leaves it, is not part of the value.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform.h"
#include "setting_location.h"

namespace platform {

std::optional<std::string> ReadInstallDirSetting() {
  const char* directory = std::getenv(setting::kDirectoryVariable);
  if (directory == nullptr || *directory == '\0') directory = REEL_DEFAULT_SETTINGS_DIR;
  std::ifstream file(std::string(directory) + "/" + setting::kName, std::ios::binary);
  if (!file) return std::nullopt;
  std::string value{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  if (value.ends_with('\n')) value.pop_back();
  if (value.ends_with('\r')) value.pop_back();
  return value;
}

}  // namespace platform
