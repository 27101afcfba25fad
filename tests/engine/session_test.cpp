// A session on the null outputs, seen from inside: frames are presented at their
// times, not as fast as they decode, every frame of a clip is accounted for, and
// files with damaged times or badly interleaved streams still play to their end.
#include <gtest/gtest.h>

#include <memory>

#include "clips.h"
#include "session.h"

namespace reel {
namespace {

using engine_test::ClipPath;
using engine_test::ReadFacts;
using engine_test::WaitFor;

std::unique_ptr<Session> PlayHeadless(const char* clip) {
  EngineOptions engine;
  engine.video = OutputChoice::kNull;
  engine.audio = OutputChoice::kNull;
  const PlaylistItem item{1, ClipPath(clip), "MyVideo", {}};
  OpenRequest request;
  request.file_name = item.file_name;
  return std::make_unique<Session>(item, MediaFile(request), engine, std::make_shared<AudioControls>());
}

TEST(Session, NullOutputPresentsEachFrameAtItsTime) {
  std::unique_ptr<Session> session = PlayHeadless("video.avi");  // 25 frames a second
  EXPECT_FALSE(session->window_shown());
  ASSERT_TRUE(WaitFor([&] { return session->TimeMs() >= 400; }));
  // A frame is shown once the clock reaches it: never more than the clock allows
  // (frame n is due at n * 40 ms). The count is read before the time, so a frame
  // shown between the two reads cannot make a sound engine look early.
  const std::uint64_t presented = session->frames_presented();
  const std::int64_t time = session->TimeMs();
  EXPECT_LE(presented, static_cast<std::uint64_t>(time / 40 + 1));
  EXPECT_GE(presented, 1u);
}

TEST(Session, EveryFrameOfTheClipIsShownOrSkipped) {
  std::unique_ptr<Session> session = PlayHeadless("video.avi");
  ASSERT_TRUE(WaitFor([&] { return !session->IsPlaying(); }));
  EXPECT_EQ(session->frames_presented() + session->frames_dropped(), 25u);
  // An idle machine keeps up; a loaded one may skip a few late frames.
  EXPECT_GE(session->frames_presented(), 20u);
}

// A clip that one decoding thread decodes many times faster than real time: every
// frame is shown, none dropped and none more than a frame interval late.
TEST(Session, OneThreadKeepsUpWithASmallClip) {
  std::unique_ptr<Session> session = PlayHeadless("av.mp4");  // 2 s at 25 frames a second
  ASSERT_TRUE(WaitFor([&] { return !session->IsPlaying(); }));
  EXPECT_EQ(session->frames_dropped(), 0u);
  EXPECT_EQ(session->frames_presented(), 50u);
  EXPECT_EQ(session->frames_late(), 0u);
}

TEST(Session, PausedSessionPresentsNothing) {
  std::unique_ptr<Session> session = PlayHeadless("av.avi");
  ASSERT_TRUE(WaitFor([&] { return session->frames_presented() >= 2; }));
  session->TogglePause();
  const std::uint64_t presented = session->frames_presented();
  const std::int64_t time = session->TimeMs();
  ASSERT_TRUE(WaitFor([&] { return session->TimeMs() == time; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(session->frames_presented(), presented + 1) << "frames kept coming while paused";
}

// One frame's time lies some 180 million years in: the presenter must neither wait
// for it nor let it decide when the video ends (under the sanitize preset, turning
// that time into a wait was undefined behaviour, and the presenter spun for good).
class HugeFrameTime : public ::testing::TestWithParam<const char*> {};

TEST_P(HugeFrameTime, PlaysToItsEndAndAccountsForEveryFrame) {
  const engine_test::ProbedFacts probed = ReadFacts(GetParam());
  ASSERT_GT(probed.frames, 0u);
  std::unique_ptr<Session> session = PlayHeadless(GetParam());
  ASSERT_TRUE(WaitFor([&] { return !session->IsPlaying(); })) << "playing never ended";
  EXPECT_EQ(session->frames_presented() + session->frames_dropped(), probed.frames);
  EXPECT_LE(session->TimeMs(), probed.duration_ms);
  EXPECT_GE(session->TimeMs(), probed.duration_ms * 3 / 4) << "ended long before the end";
}

INSTANTIATE_TEST_SUITE_P(Clips, HugeFrameTime, ::testing::Values("huge_time.ogg", "huge_time_video.ogg"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

// The file holds its pictures 5 s behind their sound: the reader must read that far
// ahead in the sound without waiting, or the pictures come seconds late and are
// skipped. Decoding 320x240 keeps up anywhere, so none may be.
TEST(Session, BadlyInterleavedFilePlaysBothStreamsInStep) {
  const engine_test::ProbedFacts probed = ReadFacts("video_late.mkv");
  std::unique_ptr<Session> session = PlayHeadless("video_late.mkv");
  ASSERT_TRUE(WaitFor([&] { return !session->IsPlaying(); }, std::chrono::seconds(30))) << "playing never ended";
  EXPECT_EQ(session->frames_presented(), probed.frames);
  EXPECT_EQ(session->frames_dropped(), 0u);
}

}  // namespace
}  // namespace reel
