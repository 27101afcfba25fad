// What the engine tells about a file, against what ffprobe says about the same
// file, and how it refuses files it cannot play.
#include "engine_fixture.h"
#include "system.h"

namespace engine_test {
namespace {

class MediaFacts : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MediaFacts, SizeAndLengthAgreeWithFfprobe) {
  const ProbedFacts probed = ReadFacts(GetParam());
  ReelInput* input = Play(GetParam());
  // The display size: the coded width scaled by the pixels' aspect ratio.
  EXPECT_EQ(libreel_video_get_width(input, &exc_), probed.width * probed.aspect_num / probed.aspect_den);
  EXPECT_EQ(libreel_video_get_height(input, &exc_), probed.height);
  EXPECT_EQ(libreel_input_get_length(input, &exc_), probed.duration_ms);
  EXPECT_EQ(TakeRaised(), Raised{});
}

INSTANTIATE_TEST_SUITE_P(Clips, MediaFacts,
                         ::testing::Values("av.avi", "av.mp4", "video.avi", "wide.avi", "truncated.avi", "sample.avi"));

TEST_F(EngineTest, AudioOnlyFileHasLengthButNoVideo) {
  const ProbedFacts probed = ReadFacts("audio.mp3");
  ReelInput* input = Play("audio.mp3");
  EXPECT_EQ(libreel_input_get_length(input, &exc_), probed.duration_ms);
  EXPECT_EQ(TakeRaised(), Raised{});

  const std::string no_video =
      "input " + std::to_string(reinterpret_cast<std::uintptr_t>(input)) + " ('" + ClipPath("audio.mp3") + "') has no video";
  const struct {
    const char* call;
    std::function<void()> make;
  } video_calls[] = {
      {"width", [&] { EXPECT_EQ(libreel_video_get_width(input, &exc_), 0); }},
      {"height", [&] { EXPECT_EQ(libreel_video_get_height(input, &exc_), 0); }},
      {"get_fullscreen", [&] { EXPECT_EQ(libreel_get_fullscreen(input, &exc_), 0); }},
      {"set_fullscreen", [&] { libreel_set_fullscreen(input, &exc_); }},
      {"toggle_fullscreen", [&] { libreel_toggle_fullscreen(input, &exc_); }},
  };
  for (const auto& call : video_calls) {
    call.make();
    EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NO_VIDEO, no_video})) << call.call;
  }
  EXPECT_TRUE(Playing()) << "a refused video call leaves the audio playing";
}

struct RefusedFile {
  const char* clip;
  int code;
  const char* reason;  // follows "cannot open '<path>': " or "cannot play '<path>': "
};

void PrintTo(const RefusedFile& file, std::ostream* out) { *out << "'" << file.clip << "'"; }

class RefusedFiles : public EngineTest, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedFiles, PlayRaisesNamingTheFileAndNothingPlays) {
  const RefusedFile& file = GetParam();
  const std::string path = ClipPath(file.clip);
  const int id = libreel_playlist_add(reel_, path.c_str(), "MyVideo", &exc_);
  EXPECT_EQ(TakeRaised(), Raised{}) << "a file is only opened when it is played";
  EXPECT_EQ(id, 1);

  libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
  const std::string verb = file.code == REEL_ERROR_OPEN ? "cannot open '" : "cannot play '";
  EXPECT_EQ(TakeRaised(), (Raised{file.code, verb + path + "': " + file.reason}));
  EXPECT_FALSE(Playing());
  EXPECT_EQ(libreel_playlist_get_input(reel_, &exc_), nullptr);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_NOT_PLAYING);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFiles,
    ::testing::Values(RefusedFile{"missing.avi", REEL_ERROR_OPEN, "No such file or directory"},
                      RefusedFile{"empty.avi", REEL_ERROR_NOT_MEDIA, "the file is empty"},
                      RefusedFile{"notes.txt", REEL_ERROR_NOT_MEDIA, "not a media file, or a damaged one"},
                      RefusedFile{"truncated.mp4", REEL_ERROR_NOT_MEDIA, "not a media file, or a damaged one"},
                      RefusedFile{"", REEL_ERROR_OPEN, kDirectoryOpenReason}),
    [](const auto& info) {
      std::string name = info.param.clip[0] != '\0' ? info.param.clip : "directory";
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

TEST_F(EngineTest, TruncatedAviPlaysWhatItHoldsToItsEnd) {
  ReelInput* input = Play("truncated.avi");
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }));
  EXPECT_GT(Time(input), 0);
  EXPECT_EQ(TakeRaised(), Raised{});
}

}  // namespace
}  // namespace engine_test
