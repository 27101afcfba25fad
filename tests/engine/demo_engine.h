// The real reel-demo pointed at the real engine the way a user's machine points
// it: through the machine-wide InstallDir setting. One implementation per system
// (demo_engine_<system>.cpp).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine_test {

struct DemoInstallation {
  std::string program;
  // Changes to the environment the program starts with: a value sets, nullopt removes.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

// Makes the setting name the engine's directory, for a run of the test `test_name`.
DemoInstallation InstallDemo(const std::string& test_name);

// Takes the setting away again.
void UninstallDemo();

// `utf8` as a command-line argument in the system's narrow character set; nullopt
// when that character set cannot write it.
std::optional<std::string> NarrowArgument(const std::string& utf8);

}  // namespace engine_test
