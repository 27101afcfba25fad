// How the program is pointed at an engine on this system: the library search
// path and the machine-wide "InstallDir" setting. One implementation per system
// (engine_location_<system>.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

using EnvironmentChange = std::pair<std::string, std::optional<std::string>>;

extern const char* const kLibraryFileName;  // as the program names it in its messages
extern const char kDirectorySeparator;      // the one ending the installation directory

// Puts `directory` alone on the library search path; nullopt leaves none.
EnvironmentChange LibrarySearchPath(const std::optional<std::string>& directory);

// Makes the program take its setting from `store`, a directory of the test's
// own, instead of the machine's.
std::vector<EnvironmentChange> SettingStore(const std::string& store);

// Stores the setting's raw bytes in `store`.
void WriteSetting(const std::string& store, std::string_view bytes);

// The most bytes of a setting the program reads.
extern const std::size_t kMaxSettingBytes;

// What can stand under the setting's name where the setting is a file, instead of
// one: no bytes to read, or bytes without end.
enum class SettingKind { kValue, kDirectory, kFifo, kLinkToEndlessDevice };
extern const bool kSettingIsAFile;  // false where the setting is a registry value
// Puts a `kind` that is not kValue in `store`; only where kSettingIsAFile.
void StoreNonFileSetting(const std::string& store, SettingKind kind);

// Leaves `store` without a setting.
void RemoveSetting(const std::string& store);

}  // namespace e2e
