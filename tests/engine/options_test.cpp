#include <gtest/gtest.h>

#include "engine_error.h"
#include "options.h"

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

TEST(ItemOptions, ParsedAndMerged) {
  const char* item[] = {"video=off", "audio=on"};
  const char* play[] = {"video=on"};
  const ItemOptions merged = Merge(ParseItemOptions(2, item), ParseItemOptions(1, play));
  EXPECT_EQ(merged.video, true);
  EXPECT_EQ(merged.audio, true);
  const ItemOptions none = Merge(ParseItemOptions(0, nullptr), ItemOptions{});
  EXPECT_EQ(none.video, std::nullopt);
  EXPECT_EQ(none.audio, std::nullopt);
}

TEST(ItemOptions, TextsWithoutAValueAreRefused) {
  for (const char* text : {"video", "video=", "=on", "audio=ON"}) {
    const char* options[] = {text};
    EXPECT_THROW(ParseItemOptions(1, options), EngineError) << text;
  }
}

}  // namespace
}  // namespace reel
