// A test's own directory with the engine's scenario, its call log and the
// setting store, and the way to start reel-demo against one engine variant.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "engine_location.h"

namespace e2e {

// Built by CMake: the program and the test engine's variants.
inline constexpr char kFullEngine[] = REEL_TEST_ENGINES_DIR "/full";
inline constexpr char kLacking3Engine[] = REEL_TEST_ENGINES_DIR "/lacking3";
inline constexpr char kNoEngine[] = REEL_TEST_ENGINES_DIR "/missing";

using Outcome = ChildOutcome;

class DemoSetup {
 public:
  // Each test gets a fresh directory named after it.
  DemoSetup();

  // What the next start uses; the defaults are a normal run of movie.avi with
  // the full engine found on the library search path and no setting.
  std::vector<std::string> arguments{"movie.avi"};
  std::optional<std::string> command_line;  // Windows: the raw line, instead of the arguments
  std::string scenario;
  std::optional<std::string> search_path = kFullEngine;
  std::optional<std::string> setting;  // the InstallDir bytes; nullopt: none stored
  SettingKind setting_kind = SettingKind::kValue;  // another: it instead of the bytes
  std::vector<EnvironmentChange> environment;
  ChildOptions::Input input = ChildOptions::Input::kPipe;
  ChildOptions::Output output = ChildOptions::Output::kPipe;  // kFile: OutputFile()

  // Writes the scenario and the setting, empties the log and starts the program.
  ChildOptions Prepare() const;
  // Starts it, writes `input` and closes it, and collects all output.
  Outcome RunToEnd(std::string_view input_bytes = {}) const;

  std::string Log() const;         // the engine's call log so far
  std::string OutputFile() const;  // what the program has written to its output file so far
  // The faulting instruction's address as the engine logged it.
  std::string FaultAddress() const;
  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
};

// Polls `condition` until it holds (true) or kPatience passes (false).
bool WaitUntil(const std::function<bool()>& condition);

template <class Base>
class DemoFixture : public Base, public DemoSetup {};

using DemoTest = DemoFixture<testing::Test>;
template <class Param>
using DemoParamTest = DemoFixture<testing::TestWithParam<Param>>;

}  // namespace e2e
