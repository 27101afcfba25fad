// From the command line to the script: which argument is the file name, how the
// engine is found (search path, then the InstallDir setting), and what the
// program says when something is missing.
#include <filesystem>
#include <fstream>

#include "demo_fixture.h"
#include "system_traits.h"
#include "transcripts.h"

namespace e2e {
namespace {

const std::string kFull = kFullEngine;
const std::string kLacking3 = kLacking3Engine;
const std::string kNone = kNoEngine;
const std::string kLibrary = kLibraryFileName;
const std::string kSeparator(1, kDirectorySeparator);
const std::string kMissingLibrary = kLibrary + " not found\r\nReel not found\r\n";

std::string LackingLines(const std::string& reel_path) {
  return "libreel_playlist_clear not found in " + reel_path + kLibrary + "\r\n" + "libreel_input_free not found in " +
         reel_path + kLibrary + "\r\n" + "libreel_audio_set_volume not found in " + reel_path + kLibrary + "\r\n" +
         "API not found\r\n";
}

struct StartupCase {
  std::string name;
  std::vector<std::string> arguments;
  std::optional<std::string> search_path;  // nullopt: none
  std::optional<std::string> setting;      // the InstallDir bytes; nullopt: no setting stored
  std::string output;
  std::string log;  // the engine's whole log; empty when it was never loaded
  SettingKind setting_kind = SettingKind::kValue;  // another stands where the setting is
};

void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

std::vector<StartupCase> StartupCases() {
  const std::vector<std::string> movie{"movie.avi"};
  // A line end after the value: dropped where the setting is a file that an
  // editor writes; where the store keeps exact values it is a control character,
  // in no directory's name, and the value is no setting.
  const auto after_line_end = [](const std::string&) { return kSettingDropsLineEnd ? kTypicalOutput : kMissingLibrary; };
  // The longest value read: a path that does not exist, then its NUL.
  const std::string longest = kNone + kSeparator + std::string(kMaxSettingBytes - kNone.size() - 2, 'a');
  const auto log_after_line_end = [] { return kSettingDropsLineEnd ? QuickRunLog(kFull + kSeparator) : ""; };
  return {
      {"NoArgument", {}, kFull, std::nullopt, "give a video filename\r\n", ""},
      {"OnlyAnEmptyArgument", {""}, kFull, std::nullopt, "give a video filename\r\n", ""},
      {"OnlyEmptyArguments", {"", ""}, kFull, std::nullopt, "give a video filename\r\n", ""},
      {"EmptyArgumentBeforeTheName", {"", "movie.avi"}, kFull, std::nullopt, kTypicalOutput, kQuickRunLog},
      {"FurtherArgumentsIgnored", {"movie.avi", "other.avi"}, kFull, std::nullopt, kTypicalOutput, kQuickRunLog},

      {"LibraryNotOnSearchPathNoSetting", movie, kNone, std::nullopt, kMissingLibrary, ""},
      {"NoSearchPathNoSetting", movie, std::nullopt, std::nullopt, kMissingLibrary, ""},
      {"SettingNamesDirectoryWithoutLibrary", movie, std::nullopt, kNone + Bytes("\0"),
       kNone + kSeparator + kMissingLibrary,
       ""},

      {"LackingThreeByPlainName", movie, kLacking3, std::nullopt, LackingLines(""), "loaded\n"},
      {"LackingThreeThroughSetting", movie, std::nullopt, kLacking3 + Bytes("\0"), LackingLines(kLacking3 + kSeparator),
       "loaded\n"},
      // Loaded by plain name, the setting is not read before the script needs it.
      {"PlainNameWinsOverSetting", movie, kLacking3, kFull + Bytes("\0"), LackingLines(""), "loaded\n"},
      {"PlainNameThenSettingForTheScript", movie, kFull, kLacking3 + Bytes("\0"), kTypicalOutput,
       QuickRunLog(kLacking3 + kSeparator)},

      {"SettingWithNul", movie, std::nullopt, kFull + Bytes("\0"), kTypicalOutput, QuickRunLog(kFull + kSeparator)},
      {"SettingWithoutNul", movie, std::nullopt, kFull, kTypicalOutput, QuickRunLog(kFull + kSeparator)},
      {"SettingWithLineEnd", movie, std::nullopt, kFull + "\n", after_line_end(kFull + "\n"), log_after_line_end()},
      {"SettingWithCrLf", movie, std::nullopt, kFull + "\r\n", after_line_end(kFull + "\r\n"),
       log_after_line_end()},
      {"SettingEndsAtFirstNul", movie, std::nullopt, kFull + Bytes("\0junk\n"), kTypicalOutput,
       QuickRunLog(kFull + kSeparator)},
      {"SettingWithTrailingSeparator", movie, std::nullopt, kFull + kSeparator + Bytes("\0"), kTypicalOutput,
       QuickRunLog(kFull + kSeparator + kSeparator)},
      {"SettingEmpty", movie, std::nullopt, "", kMissingLibrary, ""},
      {"SettingEmptyBeforeNul", movie, std::nullopt, Bytes("\0") + kFull, kMissingLibrary, ""},
      {"SettingOnlyLineEnd", movie, std::nullopt, "\n", kMissingLibrary, ""},
      // What no path holds counts as no setting, and none of it is read whole or echoed.
      {"SettingWithControlBytes", movie, std::nullopt, kFull + Bytes("\x1b[2J\x07\0"), kMissingLibrary, ""},
      {"SettingAsLongAsAnyPath", movie, std::nullopt, longest + Bytes("\0"), longest + kSeparator + kMissingLibrary, ""},
      {"SettingLongerThanAnyPath", movie, std::nullopt, longest + "aa" + Bytes("\0"), kMissingLibrary, ""},
      {"SettingIsADirectory", movie, std::nullopt, std::nullopt, kMissingLibrary, "", SettingKind::kDirectory},
      {"SettingIsAFifo", movie, std::nullopt, std::nullopt, kMissingLibrary, "", SettingKind::kFifo},
      {"SettingLinksToAnEndlessDevice", movie, std::nullopt, std::nullopt, kMissingLibrary, "",
       SettingKind::kLinkToEndlessDevice},
  };
}

class StartupTest : public DemoParamTest<StartupCase> {};

TEST_P(StartupTest, WritesExpectedLinesAndEndsWithStatusZero) {
  const StartupCase& c = GetParam();
  if (c.setting_kind != SettingKind::kValue && !kSettingIsAFile) GTEST_SKIP() << "the setting is no file here";
  arguments = c.arguments;
  search_path = c.search_path;
  setting = c.setting;
  setting_kind = c.setting_kind;
  scenario = kQuickScenario;
  const Outcome outcome = RunToEnd(kTypicalInput);
  EXPECT_EQ(outcome.output, c.output);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(Log(), c.log);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupTest, testing::ValuesIn(StartupCases()),
                         [](const testing::TestParamInfo<StartupCase>& info) { return info.param.name; });

// A file of that name that is no library counts as no library.
class CorruptLibraryTest : public DemoTest {
 protected:
  CorruptLibraryTest() {
    search_path = (directory() / "corrupt").string();
    std::filesystem::create_directories(*search_path);
    std::ofstream(*search_path + "/" + kLibrary) << "not a shared object\n";
    scenario = kQuickScenario;
  }
};

TEST_F(CorruptLibraryTest, IsNotFound) {
  const Outcome outcome = RunToEnd(kTypicalInput);
  EXPECT_EQ(outcome.output, kMissingLibrary);
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(CorruptLibraryTest, LeavesTheSettingToFindTheEngine) {
  setting = kFull;
  const Outcome outcome = RunToEnd(kTypicalInput);
  EXPECT_EQ(outcome.output, kTypicalOutput);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(Log(), QuickRunLog(kFull + kSeparator));
}

}  // namespace
}  // namespace e2e
