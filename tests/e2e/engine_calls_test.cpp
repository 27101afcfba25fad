// What the engine receives: the file name's exact bytes as UTF-8, the item name,
// the installation path in the argument array, and one exception record for
// every call, zeroed before the first.
#include "demo_fixture.h"
#include "system_traits.h"
#include "transcripts.h"

namespace e2e {
namespace {

struct FileNameCase {
  std::string name;
  std::string argument;
  std::string logged;  // as the engine's log shows it
};

void PrintTo(const FileNameCase& c, std::ostream* out) { *out << c.name; }

std::vector<FileNameCase> FileNameCases() {
  std::vector<FileNameCase> cases = {
      {"Plain", "movie.avi", "movie.avi"},
      {"WithBlanks", "my holiday movie.avi", "my holiday movie.avi"},
      {"Long", std::string(3000, 'a') + ".avi", std::string(3000, 'a') + ".avi"},
  };
  for (const SystemFileName& name : SystemFileNames()) cases.push_back({name.name, name.argument, name.logged});
  return cases;
}

class FileNameTest : public DemoParamTest<FileNameCase> {};

TEST_P(FileNameTest, ReachesTheEngineWhole) {
  arguments = {GetParam().argument};
  scenario = kQuickScenario;
  const Outcome outcome = RunToEnd(kTypicalInput);
  EXPECT_EQ(outcome.output, kTypicalOutput);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(Log(), ReplaceOnce(kQuickRunLog, "file_name=\"movie.avi\"", "file_name=\"" + GetParam().logged + "\""));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNameTest, testing::ValuesIn(FileNameCases()),
                         [](const testing::TestParamInfo<FileNameCase>& info) { return info.param.name; });

// Every call, exception_clear's included, gets the same record; it was all
// zero when the engine first saw it.
TEST_F(DemoTest, EveryCallGetsTheOneRecord) {
  setting = std::string(kFullEngine);
  scenario = std::string(kQuickScenario) + "libreel_playlist_isplaying raise 1 \"again\"\n";
  const Outcome outcome = RunToEnd(kTypicalInput);
  EXPECT_EQ(outcome.status, 0);
  const std::vector<std::string> lines = LogLines(Log());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "libreel_new argc=1 argv={\"" + LogText(std::string(kFullEngine) + kDirectorySeparator) +
                          "\",null} exc=#1:zero");
  int records = 0, clears = 0;
  for (std::size_t i = 2; i < lines.size() - 1; ++i) {
    records += lines[i].ends_with(" exc=#1");
    clears += lines[i] == "libreel_exception_clear exc=#1";
  }
  EXPECT_EQ(records, static_cast<int>(lines.size()) - 3) << Log();  // all but "loaded", libreel_new's and destroy's
  EXPECT_EQ(clears, 3) << Log();
  EXPECT_EQ(lines.back(), "libreel_destroy reel=1000");
}

}  // namespace
}  // namespace e2e
