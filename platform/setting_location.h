// Where the machine-wide "InstallDir" setting is kept: the back ends read it from
// there, the tests write it there, the installation puts it there.
#pragma once

#include <cstddef>

namespace platform::setting {

// The registry value's name; on POSIX, the file's name in the settings directory.
inline constexpr char kName[] = "InstallDir";

// The most bytes the stored setting may have, its NUL or line end included: any
// real directory's path fits (a Windows path of 32767 UTF-16 units in a double-byte
// code page). A longer one is no path, and counts as no setting.
inline constexpr std::size_t kMaxBytes = 65536;

// Windows: the value lives under HKEY_LOCAL_MACHINE\<kRegistryKey>; the vendor's
// key above it is made with it.
inline constexpr char kRegistryVendorKey[] = "Software\\ReelWorks";
inline constexpr char kRegistryKey[] = "Software\\ReelWorks\\Reel";

// POSIX: the environment variable that names another settings directory.
inline constexpr char kDirectoryVariable[] = "REEL_SETTINGS_DIR";

}  // namespace platform::setting
