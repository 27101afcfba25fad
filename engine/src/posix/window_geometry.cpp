/*
 * Asks the X server itself for a window's size, giving nullopt wherever that fails or X11 is
 * absent.
 */
#include "video/window_geometry.h"

#include <SDL2/SDL_syswm.h>

namespace reel {

std::optional<WindowSize> SystemWindowSize(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // A build with X11 support may still run on Wayland, leaving info.x11 unset.
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return std::nullopt;
  return WindowSize{attributes.width, attributes.height};
#else
  (void)window;
  return std::nullopt;
#endif
}

}  // namespace reel
