// What the windowing system shows of the engine's window, asked of the system
// itself rather than SDL, so a test sees what a viewer would. One implementation
// per system (window_probe_<system>.cpp).
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace engine_test {

struct Size {
  int width;
  int height;
  bool operator==(const Size&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Size& size) { return out << size.width << "x" << size.height; }

// Whether there is a display to open windows on.
bool DisplayAvailable();

// The size of the window titled `title` (its client area where the system draws
// a frame around it), or nullopt when there is none.
std::optional<Size> WindowSize(const std::string& title);

// The size of the screen.
std::optional<Size> ScreenSize();

}  // namespace engine_test
