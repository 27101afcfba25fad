// What the machine offers the outputs on Windows. A desktop session has a visible
// window station, and its audio service is always there to ask; whether a window
// or a device really opens is for the outputs to find out, which fall back to the
// null outputs under the automatic choice.
#include <windows.h>

#include "sdl_library.h"

namespace reel {

bool SoundSystemReachable() { return true; }

// A service or a scheduled task without a desktop runs on an invisible window
// station, where no window would ever be seen.
bool DisplayReachable() {
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace reel
