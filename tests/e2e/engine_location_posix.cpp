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

void RemoveSetting(const std::string& store) { std::filesystem::remove(store + "/" + platform::setting::kName); }

}  // namespace e2e
