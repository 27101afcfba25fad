/*
 * Measures the client area of an SDL window through its native Windows handle.
 */
#include "video/window_geometry.h"

#include <SDL2/SDL_syswm.h>
#include <windows.h>

namespace reel {

std::optional<WindowSize> SystemWindowSize(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo checks this version first and fails without it, which would give nullopt.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WINDOWS) return std::nullopt;
  RECT client{};
  if (GetClientRect(info.info.win.window, &client) == 0) return std::nullopt;
  return WindowSize{client.right - client.left, client.bottom - client.top};
}

}  // namespace reel
