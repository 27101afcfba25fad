// What the machine offers the outputs, read from the environment and the file
// system only: no SDL driver is started to find out.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "output/sdl_library.h"

namespace reel {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// ALSA lists its cards in /proc/asound/cards, one "N [name ..." line per card, or
// "--- no soundcards ---".
bool HasSoundCard() {
  std::ifstream cards("/proc/asound/cards");
  std::string line;
  while (std::getline(cards, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] >= '0' && line[first] <= '9') return true;
  }
  return false;
}

bool HasSoundServerSocket() {
  if (Set("PULSE_SERVER")) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  std::error_code ignored;
  const std::filesystem::path directory(runtime);
  return std::filesystem::exists(directory / "pulse" / "native", ignored) ||
         std::filesystem::exists(directory / "pipewire-0", ignored);
}

}  // namespace

bool SoundSystemReachable() { return Set("SDL_AUDIODRIVER") || HasSoundCard() || HasSoundServerSocket(); }

bool DisplayReachable() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("SDL_VIDEODRIVER"); }

}  // namespace reel
