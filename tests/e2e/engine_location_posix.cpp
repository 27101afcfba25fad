/*
 * Points the program at an engine through LD_LIBRARY_PATH, and keeps its setting as a file in a
 * directory named by an environment variable. Writing, removing and the non-file kinds share one
 * path, the store plus the setting's name, so a setting has to be removed before another kind
 * takes its place.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine_location.h"
#include "setting_location.h"

namespace e2e {

const char* const kLibraryFileName = "libreel.so";
const char kDirectorySeparator = '/';

EnvironmentChange LibrarySearchPath(const std::optional<std::string>& directory) {
  return {"LD_LIBRARY_PATH", directory};
}

std::vector<EnvironmentChange> SettingStore(const std::string& store) { return {{platform::setting::kDirectoryVariable, store}}; }

void WriteSetting(const std::string& store, std::string_view bytes) {
  std::filesystem::create_directories(store);
  std::ofstream(store + "/" + platform::setting::kName, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Takes away a link itself, not the device it points to, and does nothing when no setting is
// stored.
void RemoveSetting(const std::string& store) { std::filesystem::remove(store + "/" + platform::setting::kName); }

const std::size_t kMaxSettingBytes = platform::setting::kMaxBytes;

const bool kSettingIsAFile = true;

void StoreNonFileSetting(const std::string& store, SettingKind kind) {
  const std::string path = store + "/" + platform::setting::kName;
  std::filesystem::create_directories(store);
  switch (kind) {
    case SettingKind::kDirectory:
      std::filesystem::create_directory(path);
      break;
    case SettingKind::kFifo:
      mkfifo(path.c_str(), 0600);
      break;
    case SettingKind::kLinkToEndlessDevice:
      // Reads from /dev/zero never reach an end, so a reader needs a limit of its own.
      std::filesystem::create_symlink("/dev/zero", path);
      break;
    case SettingKind::kValue:
      break;
  }
}

}  // namespace e2e
