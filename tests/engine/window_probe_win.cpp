// The Windows window manager's answer (under Wine, the X server's as Wine sees it).
#include <windows.h>

#include <cstdlib>

#include "window_probe.h"

namespace engine_test {

bool DisplayAvailable() { return std::getenv("DISPLAY") != nullptr; }

std::optional<Size> WindowSize(const std::string& title) {
  HWND window = FindWindowA(nullptr, title.c_str());
  RECT client{};
  if (window == nullptr || !IsWindowVisible(window) || !GetClientRect(window, &client)) return std::nullopt;
  return Size{client.right - client.left, client.bottom - client.top};
}

std::optional<Size> ScreenSize() { return Size{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

}  // namespace engine_test
