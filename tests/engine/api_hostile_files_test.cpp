// Files made to harm whoever opens them: scripts and playlists that name a FIFO, a
// device, themselves or each other, and a file of 990 tracks. Each row says how
// playing the file ends and the bound it ends within: play returns within the open
// timeout, and this process's peak memory grows by no more than the row allows.
#include <cstdlib>
#include <future>
#include <iostream>

#include "engine_fixture.h"
#include "system.h"

namespace engine_test {
namespace {

// The fixture's instance opens with the default timeout (reel.h); a little more
// for a loaded machine.
constexpr std::chrono::seconds kPlayBound{15};
constexpr std::size_t kMiB = 1024 * 1024;

struct HostileFile {
  const char* clip;
  bool plays;  // else refused as not media: a playlist the engine does not follow
  std::size_t memory_bound_mib;
  bool names_unix_files = false;  // a FIFO or /dev/urandom, which Windows has not
  const char* facts = nullptr;  // the file ffprobe read when it is not the clip itself
};

void PrintTo(const HostileFile& file, std::ostream* out) { *out << "'" << file.clip << "'"; }

// Both engines' FFmpeg has the demuxers that take such a file for what it is.
constexpr const char* kPlaylistRefusal = "a playlist or script naming other files, which the engine does not open";

class HostileFiles : public EngineTest, public ::testing::WithParamInterface<HostileFile> {
 protected:
  // Plays the clip on a thread of its own. A play that blocks in opening a FIFO
  // (make_clips.sh makes two) is released by writing to it, so that the fault fails the test instead of
  // holding it; one that still does not return ends the process.
  void PlayWithinTheBound(int id) {
    std::future<void> play = std::async(std::launch::async, [&] { libreel_playlist_play(reel_, id, 0, nullptr, &exc_); });
    if (play.wait_for(kPlayBound) == std::future_status::ready) return;
    ADD_FAILURE() << "play did not return within " << kPlayBound.count() << " s";
    for (const char* fifo : {"fifo.avi", "sequence002.png"}) ReleaseFifoReader(ClipPath(fifo).c_str());
    if (play.wait_for(kPlayBound) == std::future_status::ready) return;
    std::cerr << "play still blocks after its FIFO was released\n";
    std::abort();
  }
};

TEST_P(HostileFiles, EndAsTheirRowSaysWithinItsBound) {
  const HostileFile& file = GetParam();
  if (file.names_unix_files && !kFifosInFileSystem) GTEST_SKIP() << "names files that only POSIX systems have";
  const std::string path = ClipPath(file.clip);
  const std::size_t peak_before = PeakMemoryBytes();
  const int id = libreel_playlist_add(reel_, path.c_str(), "MyVideo", &exc_);
  ASSERT_EQ(TakeRaised(), Raised{});
  PlayWithinTheBound(id);

  if (file.plays) {
    EXPECT_EQ(TakeRaised(), Raised{});
    const ProbedFacts probed = ReadFacts(file.facts != nullptr ? file.facts : file.clip);
    ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
    EXPECT_EQ(libreel_video_get_width(input, &exc_), probed.width);
    EXPECT_EQ(libreel_video_get_height(input, &exc_), probed.height);
    if (file.facts == nullptr) {
      EXPECT_EQ(libreel_input_get_length(input, &exc_), probed.duration_ms);
    }
    EXPECT_EQ(TakeRaised(), Raised{});
  } else {
    EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_NOT_MEDIA, "cannot play '" + path + "': " + kPlaylistRefusal}));
    EXPECT_FALSE(Playing());
  }
  const std::size_t grown = PeakMemoryBytes() - peak_before;
  EXPECT_LE(grown, file.memory_bound_mib * kMiB) << grown / kMiB << " MiB";
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFiles,
    ::testing::Values(
        // Read as scripts, these block in opening the FIFO, read /dev/urandom for ever, or
        // open themselves until no descriptor is left (200 MB on the way).
        HostileFile{"fifo.ffconcat", false, 64, true}, HostileFile{"device.ffconcat", false, 64, true},
        HostileFile{"self.ffconcat", false, 64}, HostileFile{"nested.ffconcat", false, 64, true},
        HostileFile{"clips.ffconcat", false, 64}, HostileFile{"fifo.m3u8", false, 64, true},
        HostileFile{"device.m3u8", false, 64, true}, HostileFile{"self.m3u8", false, 64},
        // FFmpeg's probe would open a decoder for each track: 650 MB.
        HostileFile{"tracks990.mkv", true, 128},
        // Its second picture would block the reader in opening the FIFO: the first plays.
        HostileFile{"sequence%03d.png", true, 64, true, "sequence001.png"}),
    [](const auto& info) { return TestNameOf(info.param.clip); });

}  // namespace
}  // namespace engine_test
