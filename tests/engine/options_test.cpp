/*
 * Checks how the engine's and an item's option texts are read into plain structs, and which texts
 * are refused. Engine texts come as a count and an array whose first entry is the install
 * directory, while item texts start with an option at once. Engine options always end with a
 * value, given or default; item options may stay unset, which is what lets two sets be merged.
 */
#include <gtest/gtest.h>

#include "api/engine_error.h"
#include "api/options.h"

namespace reel {
namespace {

TEST(EngineOptions, InstallDirectoryThenOptions) {
  const char* argv[] = {"/opt/reel/", "--audio=null", "--video=sdl", "--audio=auto", nullptr};
  const EngineOptions options = ParseEngineOptions(4, argv);
  EXPECT_EQ(options.install_dir, "/opt/reel/");
  EXPECT_EQ(options.video, OutputChoice::kSdl);
  EXPECT_EQ(options.audio, OutputChoice::kAuto) << "the last one counts";
  EXPECT_FALSE(options.verbose);
  // argc counts the texts; what follows them is not read.
  EXPECT_EQ(ParseEngineOptions(1, argv).video, OutputChoice::kAuto);
}

TEST(EngineOptions, NetworkAndOpenTimeout) {
  // With a count of 0 the array may be null, and the defaults stand.
  const EngineOptions defaults = ParseEngineOptions(0, nullptr);
  EXPECT_FALSE(defaults.network);
  EXPECT_EQ(defaults.open_timeout_ms, 10000);
  const char* argv[] = {"", "--network=on", "--open-timeout=100", "--open-timeout=600000", nullptr};
  EXPECT_TRUE(ParseEngineOptions(2, argv).network);
  // The count picks which bound is tested: 3 stops at 100, while 4 also reads 600000, which
  // replaces it.
  EXPECT_EQ(ParseEngineOptions(3, argv).open_timeout_ms, 100);
  EXPECT_EQ(ParseEngineOptions(4, argv).open_timeout_ms, 600000);
}

TEST(EngineOptions, BadValuesAreRefusedNamingTheOption) {
  const struct {
    const char* option;
    const char* message;
  } cases[] = {
      {"--network=yes", "option '--network=yes': the value is on or off"},
      {"--open-timeout=99", "option '--open-timeout=99': the value is 100 to 600000 milliseconds"},
      {"--open-timeout=600001", "option '--open-timeout=600001': the value is 100 to 600000 milliseconds"},
      {"--open-timeout=99999999999", "option '--open-timeout=99999999999': the value is 100 to 600000 milliseconds"},
      {"--open-timeout=1e4", "option '--open-timeout=1e4': the value is 100 to 600000 milliseconds"},
      {"--open-timeout=-500", "option '--open-timeout=-500': the value is 100 to 600000 milliseconds"},
      {"--open-timeout=", "option '--open-timeout=': the value is 100 to 600000 milliseconds"},
  };
  for (const auto& bad : cases) {
    const char* argv[] = {"", bad.option, nullptr};
    try {
      ParseEngineOptions(2, argv);
      // Non-fatal, so the remaining cases still run.
      ADD_FAILURE() << bad.option << " was accepted";
    } catch (const EngineError& error) {
      EXPECT_EQ(error.code(), REEL_ERROR_ARGUMENT);
      EXPECT_STREQ(error.what(), bad.message);
    }
  }
}

TEST(ItemOptions, ParsedAndMerged) {
  const char* item[] = {"video=off", "audio=on", "network=on"};
  const char* play[] = {"video=on", "network=off"};
  // The second set wins where it says something: video goes from off to on and network from on to
  // off, while audio, absent there, keeps the first set's on.
  const ItemOptions merged = Merge(ParseItemOptions(3, item), ParseItemOptions(2, play));
  EXPECT_EQ(merged.video, true);
  EXPECT_EQ(merged.audio, true);
  EXPECT_EQ(merged.network, false);
  const ItemOptions none = Merge(ParseItemOptions(0, nullptr), ItemOptions{});
  // Unset is distinct from off, so a comparison with false would not do here.
  EXPECT_EQ(none.video, std::nullopt);
  EXPECT_EQ(none.audio, std::nullopt);
  EXPECT_EQ(none.network, std::nullopt);
}

TEST(ItemOptions, TextsWithoutAValueAreRefused) {
  // The last text does have a value, but values are case-sensitive.
  for (const char* text : {"video", "video=", "=on", "audio=ON"}) {
    const char* options[] = {text};
    EXPECT_THROW(ParseItemOptions(1, options), EngineError) << text;
  }
}

}  // namespace
}  // namespace reel
