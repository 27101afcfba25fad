// A session on the null outputs, seen from inside: frames are presented at their
// times, not as fast as they decode, and every frame of a clip is accounted for.
#include <gtest/gtest.h>

#include <memory>

#include "clips.h"
#include "session.h"

namespace reel {
namespace {

using engine_test::ClipPath;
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
  // (frame n is due at n * 40 ms).
  const std::int64_t time = session->TimeMs();
  EXPECT_LE(session->frames_presented(), static_cast<std::uint64_t>(time / 40 + 1));
  EXPECT_GE(session->frames_presented(), 1u);
}

TEST(Session, EveryFrameOfTheClipIsShownOrSkipped) {
  std::unique_ptr<Session> session = PlayHeadless("video.avi");
  ASSERT_TRUE(WaitFor([&] { return !session->IsPlaying(); }));
  EXPECT_EQ(session->frames_presented() + session->frames_dropped(), 25u);
  // An idle machine keeps up; a loaded one may skip a few late frames.
  EXPECT_GE(session->frames_presented(), 20u);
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

}  // namespace
}  // namespace reel
