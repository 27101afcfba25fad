// libreel.dll exports exactly the entry points of the two lists in reel_api.h, under
// their plain names (the names the program looks up), and nothing else: no symbol
// of the C++ runtime, winpthreads, FFmpeg or SDL leaks out.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "reel_api.h"

namespace {

std::set<std::string> ListedEntryPoints() {
  std::set<std::string> names;
#define REEL_LIST_NAME(result, name, params, args) names.insert(#name);
  REEL_ENTRY_POINTS(REEL_LIST_NAME)
  REEL_LATER_ENTRY_POINTS(REEL_LIST_NAME)
#undef REEL_LIST_NAME
  return names;
}

// The names in the DLL's export directory, read from its image as the loader maps it.
std::set<std::string> ExportedNames(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::set<std::string> names;
  if (entry.Size == 0) return names;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  const auto* name_addresses = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.insert(reinterpret_cast<const char*>(base + name_addresses[i]));
  EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "exports by ordinal only";
  return names;
}

TEST(EngineDll, ExportsExactlyTheListedEntryPoints) {
  HMODULE module = LoadLibraryExA(REEL_ENGINE_DLL, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(module, nullptr) << REEL_ENGINE_DLL << ": error " << GetLastError();
  EXPECT_EQ(ExportedNames(module), ListedEntryPoints());
  FreeLibrary(module);
}

}  // namespace
