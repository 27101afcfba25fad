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

// The window's size as the windowing system has it (the X server's, or the client
// area of the Windows window); nullopt where the system cannot tell.
std::optional<WindowSize> SystemWindowSize(SDL_Window* window);

}  // namespace reel
