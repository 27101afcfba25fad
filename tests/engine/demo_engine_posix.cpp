// The setting is a file in a directory of the test's own (REEL_SETTINGS_DIR), so
// the machine's own is never read; the program is the one in the build tree.
#include <filesystem>
#include <fstream>

#include "demo_engine.h"

namespace engine_test {

DemoInstallation InstallDemo(const std::string& test_name) {
  const std::filesystem::path settings = std::filesystem::path(REEL_TEST_WORK_DIR) / ("settings-" + test_name);
  std::filesystem::create_directories(settings);
  std::ofstream(settings / "InstallDir") << REEL_ENGINE_DIR << "\n";
  return DemoInstallation{REEL_DEMO_PROGRAM, {{"LD_LIBRARY_PATH", std::nullopt}, {"REEL_SETTINGS_DIR", settings.string()}}};
}

void UninstallDemo() {}

// The narrow character set here is UTF-8 itself.
std::optional<std::string> NarrowArgument(const std::string& utf8) { return utf8; }

}  // namespace engine_test
