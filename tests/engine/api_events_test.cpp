// The events a host waits for, in their order (reel.h): a table of playbacks from
// play to their last event, and the cases where the order depends on what the host
// does (pause, stop, another play). Each wait is bounded; none stalls.
#include <algorithm>
#include <vector>

#include "engine_fixture.h"

namespace engine_test {
namespace {

constexpr int kSize = REEL_EVENT_VIDEO_SIZE;
constexpr int kPlaying = REEL_EVENT_PLAYING;
constexpr int kEnd = REEL_EVENT_END;
constexpr int kStopped = REEL_EVENT_STOPPED;
constexpr int kError = REEL_EVENT_ERROR;

struct Sequence {
  const char* clip;
  std::vector<int> events;  // from play to the last
  int error_code;           // of the one REEL_EVENT_ERROR, when there is one
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.clip; }

class EventOrder : public EngineTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(EventOrder, FromPlayToTheEnd) {
  Play(GetParam().clip);
  const std::vector<SeenEvent> events = EventsUntil(reel_, kEnd);
  EXPECT_EQ(TypesOf(events), GetParam().events);
  for (const SeenEvent& event : events) {
    if (event.type != kError) continue;
    EXPECT_EQ(event.code, GetParam().error_code);
    EXPECT_NE(event.message.find(ClipPath(GetParam().clip)), std::string::npos) << event.message;
  }
  ReelEvent after{};
  EXPECT_EQ(libreel_event_wait(reel_, 0, &after, &exc_), 0) << "an event after the end: " << after.type;
  EXPECT_FALSE(Playing());
  EXPECT_EQ(TakeRaised(), Raised{});
}

INSTANTIATE_TEST_SUITE_P(
    Clips, EventOrder,
    ::testing::Values(Sequence{"av.avi", {kSize, kPlaying, kEnd}, 0}, Sequence{"video.avi", {kSize, kPlaying, kEnd}, 0},
                      Sequence{"audio.mp3", {kPlaying, kEnd}, 0},
                      // Sound that cannot be decoded leaves; the picture plays to its end on the system clock.
                      Sequence{"bad_audio.mkv", {kSize, kError, kPlaying, kEnd}, REEL_ERROR_NOT_MEDIA}),
    [](const auto& info) { return std::string(info.param.clip).substr(0, std::string(info.param.clip).find('.')); });

TEST_F(EngineTest, APlayThatFailsPostsNothing) {
  const int id = libreel_playlist_add(reel_, ClipPath("garbage.avi").c_str(), "MyVideo", &exc_);
  libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_NOT_MEDIA);
  ReelEvent event{};
  EXPECT_EQ(libreel_event_wait(reel_, 0, &event, &exc_), 0);
}

TEST_F(EngineTest, PauseAndResumeComeBetweenPlayingAndTheEnd) {
  Play("av.avi");
  ASSERT_EQ(TypesOf(EventsUntil(reel_, kPlaying)), (std::vector<int>{kSize, kPlaying}));
  libreel_playlist_pause(reel_, &exc_);
  libreel_playlist_pause(reel_, &exc_);
  EXPECT_EQ(TypesOf(EventsUntil(reel_, kEnd)), (std::vector<int>{REEL_EVENT_PAUSED, REEL_EVENT_RESUMED, kEnd}));
  EXPECT_EQ(TakeRaised(), Raised{});
}

// Stopped at once, before or after its first picture: STOPPED is last either way.
TEST_F(EngineTest, StopDuringTheStartEndsWithStopped) {
  Play("av.avi");
  libreel_playlist_stop(reel_, &exc_);
  std::vector<int> types = TypesOf(EventsUntil(reel_, kStopped));
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), kSize);
  EXPECT_EQ(types.back(), kStopped);
  types.erase(std::remove(types.begin(), types.end(), kPlaying), types.end());
  EXPECT_EQ(types, (std::vector<int>{kSize, kStopped}));
  ReelEvent after{};
  EXPECT_EQ(libreel_event_wait(reel_, 0, &after, &exc_), 0);
}

// The replaced playback's events all come before the new one's.
TEST_F(EngineTest, AnotherPlayStopsTheFirstBeforeItsOwnEvents) {
  Play("video.avi");
  ASSERT_EQ(TypesOf(EventsUntil(reel_, kPlaying)), (std::vector<int>{kSize, kPlaying}));
  Play("audio.mp3");
  EXPECT_EQ(TypesOf(EventsUntil(reel_, kEnd)), (std::vector<int>{kStopped, kPlaying, kEnd}));
}

TEST_F(EngineTest, DestroyReleasesAWaiterAndBadArgumentsAreRefused) {
  ReelEvent event{};
  libreel_event_wait(reel_, -1, &event, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_ARGUMENT, "timeout -1 ms is negative"}));
  libreel_event_wait(reel_, 0, nullptr, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_ARGUMENT, "the event record is null"}));
  Play("sample.avi");
  libreel_destroy(reel_);
  EXPECT_EQ(libreel_event_wait(reel_, 1000, &event, &exc_), 0);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_HANDLE);
  reel_ = nullptr;
}

}  // namespace
}  // namespace engine_test
