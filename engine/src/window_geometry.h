// What the windowing system itself says of an SDL window, where SDL's own record
// may say what was asked for rather than what happened.
#pragma once

#include <SDL2/SDL.h>

#include <optional>

namespace reel {

struct WindowSize {
  int width = 0;
  int height = 0;
};

// The window's size on the X server; nullopt on other video drivers.
std::optional<WindowSize> SystemWindowSize(SDL_Window* window);

}  // namespace reel
