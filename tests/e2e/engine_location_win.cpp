// On Windows the library is searched along PATH, and the setting is the
// machine's own registry value, the one place the program reads it from. The
// tests that store a setting therefore run alone (see CMakeLists.txt); each
// start removes what an earlier one stored, and the test program removes the
// last when it ends.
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

void RemoveMachineSetting() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kReelKey);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kVendorKey);
}

// The last test's setting must not outlive the test program.
struct SettingRemover {
  ~SettingRemover() { RemoveMachineSetting(); }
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
  RemoveMachineSetting();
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

void RemoveSetting(const std::string&) { RemoveMachineSetting(); }

}  // namespace e2e
