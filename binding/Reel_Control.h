// Finds the engine's installation, loads its library at run time and resolves its
// entry points into slots named after them. Each failure writes its own line;
// the caller adds the summary.
#pragma once

#include <string>

#include "platform.h"
#include "reel_api.h"

namespace Reel_Control {

// Results of LoadReel, LoadReelLibrary and LoadReelFunction.
inline constexpr int kReelOk = 0;
inline constexpr int kReelLibraryMissing = -1;
inline constexpr int kReelEntryPointMissing = -2;

// One slot per entry point, null until resolved.
#define REEL_DECLARE_SLOT(result, name, params, args) extern result(*name) params;
REEL_ENTRY_POINTS(REEL_DECLARE_SLOT)
#undef REEL_DECLARE_SLOT

extern std::string ReelPath;  // installation directory and one separator, or empty
extern platform::LibraryHandle ReelLibHandle;
extern int ReelLastError;

bool ReadReelInstallDir();
std::string GetReelPath();
int LoadReelLibrary();
int LoadReelAddress(const char* name, void*& address);
int LoadReel();

template <class Slot>
int LoadReelFunction(const char* name, Slot& slot) {
  void* address = nullptr;
  const int result = LoadReelAddress(name, address);
  if (result != kReelLibraryMissing) slot = reinterpret_cast<Slot>(address);
  return result;
}

// Shutdown: the installation directory is forgotten; the library stays loaded.
void ShutDown();

}  // namespace Reel_Control
