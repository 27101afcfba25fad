// On Windows the library is searched along PATH, and the setting is the
// machine's own registry value, the one place the program reads it from. The
// tests that store a setting therefore run alone (see CMakeLists.txt), and the
// value is removed again when the test program ends.
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "engine_location.h"

namespace e2e {
namespace {

constexpr const char* kVendorKey = "Software\\ReelWorks";
constexpr const char* kReelKey = "Software\\ReelWorks\\Reel";

std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void RemoveSetting() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kReelKey);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kVendorKey);
}

struct SettingRemover {
  ~SettingRemover() { RemoveSetting(); }
};

}  // namespace

const char* const kLibraryFileName = "libreel.dll";
const char kDirectorySeparator = '\\';

EnvironmentChange LibrarySearchPath(const std::optional<std::string>& directory) {
  if (!directory) return {"PATH", std::nullopt};
  return {"PATH", WindowsPath(*directory)};
}

std::vector<EnvironmentChange> SettingStore(const std::string&) { return {}; }

void WriteSetting(const std::string&, std::string_view bytes) {
  static SettingRemover remover;
  RemoveSetting();
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kReelKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error("cannot create HKEY_LOCAL_MACHINE\\Software\\ReelWorks\\Reel");
  // Stored as given: a text value whose terminating NUL is there only when
  // the bytes hold one (a byte other than NUL after the data keeps the system
  // from counting one in).
  std::string buffer(bytes);
  buffer.push_back('X');
  const LONG status = RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(buffer.data()),
                                     static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) throw std::runtime_error("cannot store InstallDir");
}

}  // namespace e2e
