// Where the machine-wide "InstallDir" setting is kept: the back ends read it from
// there, the tests write it there, the installation puts it there.
#pragma once

namespace platform::setting {

// The registry value's name; on POSIX, the file's name in the settings directory.
inline constexpr char kName[] = "InstallDir";

// Windows: the value lives under HKEY_LOCAL_MACHINE\<kRegistryKey>; the vendor's
// key above it is made with it.
inline constexpr char kRegistryVendorKey[] = "Software\\ReelWorks";
inline constexpr char kRegistryKey[] = "Software\\ReelWorks\\Reel";

// POSIX: the environment variable that names another settings directory.
inline constexpr char kDirectoryVariable[] = "REEL_SETTINGS_DIR";

}  // namespace platform::setting
