// What the engine tells about a file, against what ffprobe says about the same
// file, and how it refuses files it cannot play.
#include <filesystem>
#include <fstream>

#include "engine_fixture.h"
#include "system.h"

namespace engine_test {
namespace {

struct DisplaySize {
  int width;
  int height;
};

// The coded width scaled by the pixels' aspect ratio, turned sideways when the
// display matrix, as ffprobe reads it, turns a quarter.
DisplaySize DisplaySizeOf(const ProbedFacts& probed) {
  DisplaySize size{probed.width * probed.aspect_num / probed.aspect_den, probed.height};
  if (std::abs(probed.rotation) == 90) std::swap(size.width, size.height);
  return size;
}

class MediaFacts : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MediaFacts, SizeAndLengthAgreeWithFfprobe) {
  const ProbedFacts probed = ReadFacts(GetParam());
  ReelInput* input = Play(GetParam());
  const DisplaySize size = DisplaySizeOf(probed);
  EXPECT_EQ(libreel_video_get_width(input, &exc_), size.width);
  EXPECT_EQ(libreel_video_get_height(input, &exc_), size.height);
  EXPECT_EQ(libreel_input_get_length(input, &exc_), probed.duration_ms);
  EXPECT_EQ(TakeRaised(), Raised{});
}

INSTANTIATE_TEST_SUITE_P(Clips, MediaFacts,
                         ::testing::Values("av.avi", "av.mp4", "wide.mp4", "hevc.mp4", "video.avi", "wide.avi",
                                           "truncated.avi", "sample.avi", "turned-90.mp4", "turned-180.mp4",
                                           "turned-270.mp4", "mirrored.mp4", "turned-90-mirrored.mp4",
                                           "huge_time.ogg", "video_late.mkv"));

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
  bool root_reads_it = false;  // a permission that does not hold for root
  bool fifo = false;           // a kind of file that only POSIX file systems have
};

void PrintTo(const RefusedFile& file, std::ostream* out) { *out << "'" << file.clip << "'"; }

class RefusedFiles : public EngineTest, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedFiles, PlayRaisesNamingTheFileAndNothingPlays) {
  const RefusedFile& file = GetParam();
  const std::string path = ClipPath(file.clip);
  // What this test can read, the engine in this process can read too.
  if (file.root_reads_it && std::ifstream(std::filesystem::u8path(path)).good())
    GTEST_SKIP() << "root reads files without read permission";
  if (file.fifo && !kFifosInFileSystem) GTEST_SKIP() << "no FIFOs in this system's file system";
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
                      RefusedFile{"cut_header.avi", REEL_ERROR_NOT_MEDIA, "not a media file, or a damaged one"},
                      RefusedFile{"garbage.avi", REEL_ERROR_NOT_MEDIA, "it holds no audio or video to decode"},
                      RefusedFile{"garbage.mp4", REEL_ERROR_NOT_MEDIA, "not a media file, or a damaged one"},
                      RefusedFile{"garbage.mp3", REEL_ERROR_NOT_MEDIA, "not a media file, or a damaged one"},
                      // Opening a FIFO without a writer would wait for one for good.
                      RefusedFile{"fifo.avi", REEL_ERROR_OPEN, "a FIFO (named pipe), not a file", false, true},
                      RefusedFile{"locked.avi", REEL_ERROR_OPEN, "Permission denied", true},
                      RefusedFile{"", REEL_ERROR_OPEN, "Is a directory"}),
    [](const auto& info) {
      std::string name = info.param.clip[0] != '\0' ? info.param.clip : "directory";
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

// Headers that claim what ffprobe reads back from them, beyond the limits in reel.h.
struct ClaimedFile {
  const char* clip;
  std::function<bool(const ProbedFacts&)> claims_too_much;
  std::function<std::string(const ProbedFacts&)> reason;  // follows "cannot play '<path>': "
};

void PrintTo(const ClaimedFile& file, std::ostream* out) { *out << "'" << file.clip << "'"; }

class ClaimedFiles : public EngineTest, public ::testing::WithParamInterface<ClaimedFile> {};

TEST_P(ClaimedFiles, AreNotMediaAndTheMessageSaysWhatTheyClaim) {
  const ClaimedFile& file = GetParam();
  const ProbedFacts probed = ReadFacts(file.clip);
  ASSERT_TRUE(file.claims_too_much(probed)) << "the fixture no longer claims what it should";
  const std::string path = ClipPath(file.clip);
  const int id = libreel_playlist_add(reel_, path.c_str(), "MyVideo", &exc_);
  libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NOT_MEDIA, "cannot play '" + path + "': " + file.reason(probed)}));
  EXPECT_FALSE(Playing());
}

std::string Size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

INSTANTIATE_TEST_SUITE_P(
    Headers, ClaimedFiles,
    ::testing::Values(
        ClaimedFile{"wide_16400.y4m", [](const ProbedFacts& f) { return f.width > REEL_MAX_PICTURE_SIDE; },
                    [](const ProbedFacts& f) {
                      return "its video claims " + Size(f.width, f.height) + " pixels, beyond " +
                             Size(REEL_MAX_PICTURE_SIDE, REEL_MAX_PICTURE_SIDE);
                    }},
        ClaimedFile{"sizeless.avi", [](const ProbedFacts& f) { return f.width == 0 && f.height == 0; },
                    [](const ProbedFacts& f) {
                      return "its video is " + Size(f.width, f.height) + " pixels; the engine plays 1x1 to " +
                             Size(REEL_MAX_PICTURE_SIDE, REEL_MAX_PICTURE_SIDE);
                    }},
        ClaimedFile{"rate.wav", [](const ProbedFacts& f) { return f.sample_rate > REEL_MAX_SAMPLE_RATE; },
                    [](const ProbedFacts& f) {
                      return "its audio claims " + std::to_string(f.sample_rate) +
                             " samples a second; the engine plays 1 to " + std::to_string(REEL_MAX_SAMPLE_RATE);
                    }},
        ClaimedFile{"endless.mp3", [](const ProbedFacts& f) { return f.duration_ms > REEL_MAX_LENGTH_MS; },
                    [](const ProbedFacts& f) {
                      return "it claims to last " + std::to_string(f.duration_ms) + " ms, beyond " +
                             std::to_string(REEL_MAX_LENGTH_MS) + " ms";
                    }}),
    [](const auto& info) {
      std::string name = info.param.clip;
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

// A clip per codec and container (make_clips.sh, codec-*), played by every build of
// the engine: the streams, size and length ffprobe reads, and each stream alone to
// its end, so that its pictures or samples decode throughout. Where this build has
// no decoder for the video, the sound plays and every video call says so.
struct CodecClip {
  const char* clip;
  const char* unplayable_video = "";  // what the video calls raise after "input N ('path'): "
};

void PrintTo(const CodecClip& clip, std::ostream* out) { *out << "'" << clip.clip << "'"; }

class Codecs : public EngineTest, public ::testing::WithParamInterface<CodecClip> {
 protected:
  // Plays one kind of stream alone (option "video=off" or "audio=off") to its end.
  void PlayAloneToItsEnd(const char* other_off, const ProbedFacts& probed) {
    const std::string path = ClipPath(GetParam().clip);
    const int id = libreel_playlist_add(reel_, path.c_str(), "MyVideo", &exc_);
    const char* options[] = {other_off};
    libreel_playlist_play(reel_, id, 1, options, &exc_);
    ASSERT_EQ(TakeRaised(), Raised{}) << other_off;
    ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
    ASSERT_TRUE(WaitFor([&] { return !Playing(); })) << other_off << ": playing never ended";
    // The last picture is shown for a frame's time, and the length may be the other
    // stream's: the end lies within a quarter of the length.
    EXPECT_GE(Time(input), probed.duration_ms * 3 / 4) << other_off << ": ended long before the end";
    EXPECT_LE(Time(input), probed.duration_ms) << other_off;
    EXPECT_EQ(TakeRaised(), Raised{}) << other_off;
  }
};

TEST_P(Codecs, PlayAsFfprobeReadsThem) {
  const CodecClip& clip = GetParam();
  const ProbedFacts probed = ReadFacts(clip.clip);
  const bool has_video = probed.width > 0;
  const bool plays_video = has_video && clip.unplayable_video[0] == '\0';
  const bool has_audio = probed.sample_rate > 0;
  ASSERT_TRUE(has_video || has_audio) << "ffprobe sees no stream";

  ReelInput* input = Play(clip.clip);
  // Within a millisecond: ffprobe here is FFmpeg 5.1, which takes a QuickTime file's
  // length from its header (in whole milliseconds, rounded up), where the Windows
  // engine's FFmpeg 7.1 takes the longest stream's.
  EXPECT_NEAR(libreel_input_get_length(input, &exc_), probed.duration_ms, 1);
  const DisplaySize size = plays_video ? DisplaySizeOf(probed) : DisplaySize{0, 0};
  EXPECT_EQ(libreel_video_get_width(input, &exc_), size.width);
  EXPECT_EQ(libreel_video_get_height(input, &exc_), size.height);
  const std::string input_name =
      "input " + std::to_string(reinterpret_cast<std::uintptr_t>(input)) + " ('" + ClipPath(clip.clip) + "')";
  if (plays_video)
    EXPECT_EQ(TakeRaised(), Raised{});
  else if (has_video)
    EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NO_VIDEO, input_name + ": " + clip.unplayable_video}));
  else
    EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NO_VIDEO, input_name + " has no video"}));
  EXPECT_TRUE(Playing());

  if (plays_video) PlayAloneToItsEnd("audio=off", probed);
  if (has_audio) PlayAloneToItsEnd("video=off", probed);
  if (has_video && !plays_video) {
    const std::string path = ClipPath(clip.clip);
    const char* video_only[] = {"audio=off"};
    libreel_playlist_play(reel_, libreel_playlist_add(reel_, path.c_str(), "MyVideo", &exc_), 1, video_only, &exc_);
    EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NOT_MEDIA, "cannot play '" + path + "': " + clip.unplayable_video}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, Codecs,
    ::testing::Values(CodecClip{"codec-mjpeg.avi"}, CodecClip{"codec-msmpeg4v2.avi"}, CodecClip{"codec-msmpeg4v3.avi"},
                      CodecClip{"codec-wmv1.wmv"}, CodecClip{"codec-wmv2.wmv"}, CodecClip{"codec-huffyuv.avi"},
                      CodecClip{"codec-ffv1.avi"}, CodecClip{"codec-utvideo.avi"}, CodecClip{"codec-cinepak.avi"},
                      CodecClip{"codec-cinepak.mkv"}, CodecClip{"codec-msvideo1.mkv"}, CodecClip{"codec-dv.dv"},
                      CodecClip{"codec-mpeg1.mpg"}, CodecClip{"codec-mpeg2.vob"}, CodecClip{"codec-flv1.flv"},
                      CodecClip{"codec-h263.3gp"}, CodecClip{"codec-svq1.mov"}, CodecClip{"codec-qtrle.mov"},
                      CodecClip{"codec-prores.mov"}, CodecClip{"codec-rv10.rm"}, CodecClip{"codec-gif.gif"},
                      CodecClip{"codec-wmav2.wma"}, CodecClip{"codec-alac.m4a"}, CodecClip{"codec-wavpack.wv"},
                      CodecClip{"codec-tta.tta"}, CodecClip{"codec-eac3.eac3"}, CodecClip{"codec-dts.dts"},
                      CodecClip{"codec-adpcm_ima.wav"}, CodecClip{"codec-speex.ogg"}, CodecClip{"codec-gsm.wav"},
                      CodecClip{"codec-pcm.aiff"}, CodecClip{"codec-mulaw.au"},
                      CodecClip{"codec-av1.mkv", kEngineDecodesAv1 ? "" : "no decoder for av1 video"},
                      CodecClip{"codec-avs2.avi", "no decoder for avs2 video"}),
    [](const auto& info) { return TestNameOf(std::string(info.param.clip).substr(std::string("codec-").size())); });

TEST_F(EngineTest, TruncatedAviPlaysWhatItHoldsToItsEnd) {
  ReelInput* input = Play("truncated.avi");
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }));
  EXPECT_GT(Time(input), 0);
  EXPECT_EQ(TakeRaised(), Raised{});
}

}  // namespace
}  // namespace engine_test
