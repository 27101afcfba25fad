#include "Reel_Control.h"

#include "console.h"

namespace Reel_Control {

#define REEL_DEFINE_SLOT(result, name, params, args) result(*name) params = nullptr;
REEL_ENTRY_POINTS(REEL_DEFINE_SLOT)
#undef REEL_DEFINE_SLOT

std::string ReelPath;
platform::LibraryHandle ReelLibHandle = nullptr;
int ReelLastError = kReelOk;

bool ReadReelInstallDir() {
  std::optional<std::string> value = platform::ReadInstallDirSetting();
  if (!value) return false;
  // The stored text ends at its first NUL; a value stored without one keeps all
  // of its bytes.
  const std::size_t end = value->find('\0');
  if (end != std::string::npos) value->resize(end);
  // A control character is in no directory's name: the value is damaged, and is
  // not echoed to the terminal in the messages that name ReelPath.
  for (const char c : *value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  if (value->empty()) return false;
  ReelPath = *value + platform::kDirectorySeparator;
  return true;
}

std::string GetReelPath() {
  if (ReelPath.empty()) ReadReelInstallDir();
  return ReelPath;
}

int LoadReelLibrary() {
  if (ReelLibHandle == nullptr) {
    ReelLibHandle = platform::LoadLibraryFile(platform::kEngineLibraryFileName);
    if (ReelLibHandle == nullptr && ReadReelInstallDir())
      ReelLibHandle = platform::LoadLibraryFile(ReelPath + platform::kEngineLibraryFileName);
  }
  if (ReelLibHandle != nullptr) return kReelOk;
  console::WriteLine(ReelPath + platform::kEngineLibraryFileName + " not found");
  ReelLastError = kReelLibraryMissing;
  return kReelLibraryMissing;
}

int LoadReelAddress(const char* name, void*& address) {
  if (ReelLibHandle == nullptr) {
    const int result = LoadReelLibrary();
    if (result != kReelOk) return result;
  }
  address = platform::FindEntryPoint(ReelLibHandle, name);
  if (address != nullptr) return kReelOk;
  console::WriteLine(std::string(name) + " not found in " + ReelPath + platform::kEngineLibraryFileName);
  ReelLastError = kReelEntryPointMissing;
  return kReelEntryPointMissing;
}

int LoadReel() {
  ReelLastError = kReelOk;
  if (LoadReelLibrary() != kReelOk) return ReelLastError;
  // Every entry point is tried, so that each missing one gets its own line.
#define REEL_RESOLVE_SLOT(result, name, params, args) LoadReelFunction(#name, name);
  REEL_ENTRY_POINTS(REEL_RESOLVE_SLOT)
#undef REEL_RESOLVE_SLOT
  return ReelLastError;
}

void ShutDown() { ReelPath.clear(); }

}  // namespace Reel_Control
