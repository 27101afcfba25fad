/*
 * Turns the public fields of a test's setup into files and options for a child process, and reads
 * back what the run left on disk. The constructor empties the test's directory once; Prepare then
 * writes the scenario and the setting, removes the old log and names the scenario and log files to
 * the child in its environment. Fields take effect when Prepare reads them, so a test sets them
 * first.
 */
#include "demo_fixture.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace e2e {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::filesystem::path TestDirectory() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  // Names of parameterized tests hold slashes, which would make nested directories:
  // "Cases/FaultTest.X/InsideNew" becomes "Cases_FaultTest.X_InsideNew".
  for (char& c : name)
    if (c == '/') c = '_';
  return std::filesystem::path(REEL_E2E_WORK_DIR) / name;
}

}  // namespace

DemoSetup::DemoSetup() : directory_(TestDirectory()) {
  std::filesystem::remove_all(directory_);
  std::filesystem::create_directories(directory_ / "settings");
}

ChildOptions DemoSetup::Prepare() const {
  std::ofstream(directory_ / "scenario", std::ios::binary) << scenario;
  std::filesystem::remove(directory_ / "engine.log");
  const std::string store = (directory_ / "settings").string();
  // A setting from an earlier start goes first: none may remain if this start stores none, and a
  // FIFO or link cannot be created over an existing entry.
  RemoveSetting(store);
  if (setting_kind != SettingKind::kValue)
    StoreNonFileSetting(store, setting_kind);
  else if (setting)
    WriteSetting(store, *setting);

  ChildOptions options;
  options.program = REEL_DEMO_PROGRAM;
  options.arguments = arguments;
  options.command_line = command_line;
  options.input = input;
  options.output = output;
  options.output_file = (directory_ / "output").string();
  options.environment = SettingStore(store);
  options.environment.push_back(LibrarySearchPath(search_path));
  options.environment.push_back({"REEL_TEST_SCENARIO", (directory_ / "scenario").string()});
  options.environment.push_back({"REEL_TEST_LOG", (directory_ / "engine.log").string()});
  // File names are handed over in the locale's character set.
  options.environment.push_back({"LC_ALL", "C.UTF-8"});
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return options;
}

Outcome DemoSetup::RunToEnd(std::string_view input_bytes) const { return RunChildToEnd(Prepare(), input_bytes); }

std::string DemoSetup::Log() const { return ReadFile(directory_ / "engine.log"); }

std::string DemoSetup::OutputFile() const { return ReadFile(directory_ / "output"); }

std::string DemoSetup::FaultAddress() const {
  const std::string log = Log();
  const std::string key = "fault_instruction=";
  const std::size_t at = log.find(key);
  if (at == std::string::npos) return "(no fault logged)";
  // With the key at 100 and the line's end at 126, the count is 126 - 100 - 18 = 8 characters. If
  // the line has no end yet, the count is huge and substr stops at the end of the log.
  return log.substr(at + key.size(), log.find('\n', at) - at - key.size());
}

}  // namespace e2e

namespace e2e {

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace e2e
