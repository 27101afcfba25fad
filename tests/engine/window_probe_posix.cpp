// The X server's answer, through xwininfo.
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "window_probe.h"

namespace engine_test {
namespace {

std::optional<Size> XWindowSize(const std::string& which) {
  FILE* pipe = popen(("xwininfo " + which + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  // xwininfo exits with a non-zero status when it finds no such window, and so does the shell when
  // it has no xwininfo to run; both count as no size.
  if (pclose(pipe) != 0) return std::nullopt;
  std::smatch width, height;
  if (!std::regex_search(text, width, std::regex("Width: ([0-9]+)")) ||
      !std::regex_search(text, height, std::regex("Height: ([0-9]+)")))
    return std::nullopt;
  // Element 1 of a match holds the digits alone, so "Width: 640" and "Height: 360" become
  // Size{640, 360}.
  return Size{std::stoi(width[1]), std::stoi(height[1])};
}

}  // namespace

bool DisplayAvailable() { return std::getenv("DISPLAY") != nullptr; }

std::optional<Size> WindowSize(const std::string& title) { return XWindowSize("-name " + title); }

std::optional<Size> ScreenSize() { return XWindowSize("-root"); }

}  // namespace engine_test
