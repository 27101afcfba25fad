// The program and the engine as `cmake --install` lays them out in the prefix's
// C:\Program Files\Reel (a test fixture installs them there), and the registry
// setting as the tree's own reel.reg writes it, imported with regedit as a user
// would. The registry is one for the whole prefix: these tests run alone.
#include <windows.h>

#include <stdexcept>

#include "demo_engine.h"

namespace engine_test {
namespace {

void Import(const std::string& reg_file) {
  std::string line = "regedit.exe /S \"" + reg_file + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    throw std::runtime_error("cannot start " + line);
  const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (waited != WAIT_OBJECT_0 || status != 0) throw std::runtime_error(line + " failed");
}

}  // namespace

DemoInstallation InstallDemo(const std::string&) {
  UninstallDemo();
  Import(REEL_INSTALLED_ROOT "/reel.reg");
  // Nothing on PATH: the engine is found beside the program, where the tree has it.
  return DemoInstallation{REEL_INSTALLED_ROOT "/bin/reel-demo.exe", {{"PATH", std::nullopt}}};
}

void UninstallDemo() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\ReelWorks\\Reel");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\ReelWorks");
}

// Wine takes the ANSI code page from LC_ALL; a name it cannot write exactly (no
// best-fit stand-ins) is not for this code page's run.
std::optional<std::string> NarrowArgument(const std::string& utf8) {
  const int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (wide_size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wide_size);
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, nullptr, 0, nullptr, &lossy);
  if (size <= 0 || lossy) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

}  // namespace engine_test
