// The installer records the engine's directory in the machine-wide registry, in
// the value under HKEY_LOCAL_MACHINE that setting_location.h names.
#include <windows.h>

#include "platform.h"
#include "setting_location.h"

namespace platform {
namespace {

using setting::kName;
// The value may change between the query of its size and the query of its
// bytes; after this many rounds of growth it counts as unreadable.
constexpr int kMaxQueries = 4;

std::optional<std::string> QueryValue(HKEY key) {
  for (int attempt = 0; attempt < kMaxQueries; ++attempt) {
    DWORD size = 0;
    if (RegQueryValueExA(key, kName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
      return std::nullopt;
    if (size == 0) return std::string();
    if (size > setting::kMaxBytes) return std::nullopt;  // no path is that long
    std::string value(size, '\0');
    DWORD got = size;
    const LONG status =
        RegQueryValueExA(key, kName, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &got);
    if (status == ERROR_MORE_DATA) continue;  // it grew meanwhile: ask again
    if (status != ERROR_SUCCESS) return std::nullopt;
    // The second answer is the one that describes the bytes now in the buffer;
    // it may be shorter than the first (the value shrank, or an ANSI text
    // needed fewer bytes than first estimated), never longer.
    value.resize(got < size ? got : size);
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadInstallDirSetting() {
  HKEY key = nullptr;
  // Read access only: a standard user is refused KEY_ALL_ACCESS on
  // HKEY_LOCAL_MACHINE and would never see the setting.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, setting::kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::string> value = QueryValue(key);
  RegCloseKey(key);
  return value;
}

}  // namespace platform
