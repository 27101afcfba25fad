// On Windows the library is searched along PATH, and the setting is the
// machine's own registry value, the one place the program reads it from. The
// tests that store a setting therefore run alone (see CMakeLists.txt); each
// start removes what an earlier one stored, and the test program removes the
// last when it ends.
#include <windows.h>

#include <stdexcept>

#include "engine_location.h"
#include "setting_location.h"
#include "wine_path.h"

namespace e2e {
namespace {

using platform::setting::kRegistryKey;
using platform::setting::kRegistryVendorKey;

void RemoveMachineSetting() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRegistryKey);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRegistryVendorKey);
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
  return {"PATH", wine::WindowsPath(*directory)};
}

std::vector<EnvironmentChange> SettingStore(const std::string&) { return {}; }

void WriteSetting(const std::string&, std::string_view bytes) {
  static SettingRemover remover;
  RemoveMachineSetting();
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error(std::string("cannot create HKEY_LOCAL_MACHINE\\") + kRegistryKey);
  // Stored as given: a text value whose terminating NUL is there only when
  // the bytes hold one (a byte other than NUL after the data keeps the system
  // from counting one in).
  std::string buffer(bytes);
  buffer.push_back('X');
  const LONG status = RegSetValueExA(key, platform::setting::kName, 0, REG_SZ, reinterpret_cast<const BYTE*>(buffer.data()),
                                     static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) throw std::runtime_error(std::string("cannot store ") + platform::setting::kName);
}

void RemoveSetting(const std::string&) { RemoveMachineSetting(); }

const std::size_t kMaxSettingBytes = platform::setting::kMaxBytes;

const bool kSettingIsAFile = false;

void StoreNonFileSetting(const std::string&, SettingKind) { throw std::logic_error("the setting is no file here"); }

}  // namespace e2e
