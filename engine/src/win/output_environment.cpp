// What the machine offers the outputs on Windows. A desktop session has a visible
// window station; whether a window really opens there is for the video output to
// find out, which falls back to the null output under the automatic choice.
#include <windows.h>
#include <mmsystem.h>

#include <cstdlib>

#include "output/sdl_library.h"

namespace reel {

// The system's count of sound output devices is a cheap question; asking the audio
// service for a default device where there is none can take seconds to fail.
bool SoundSystemReachable() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return (driver != nullptr && *driver != '\0') || waveOutGetNumDevs() > 0;
}

// A service or a scheduled task without a desktop runs on an invisible window
// station, where no window would ever be seen.
bool DisplayReachable() {
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace reel
