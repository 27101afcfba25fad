// The events a host waits for, in their order (reel.h): a table of playbacks from
// play to their last event, and the cases where the order depends on what the host
// does (pause, stop, another play). Each wait is bounded; none stalls.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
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
                      Sequence{"bad_audio.mkv", {kSize, kError, kPlaying, kEnd}, REEL_ERROR_NOT_MEDIA},
                      // Sound that no decoder plays is told at play, as one that left.
                      Sequence{"audio_no_decoder.avi", {kSize, kError, kPlaying, kEnd}, REEL_ERROR_NOT_MEDIA}),
    [](const auto& info) { return std::string(info.param.clip).substr(0, std::string(info.param.clip).find('.')); });

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

void PrintTo(const Size& size, std::ostream* out) { *out << size.width << "x" << size.height; }

// Pixels of that shape make a picture this wide.
Size Shown(int width, int height, int aspect_num, int aspect_den) {
  return Size{static_cast<int>((static_cast<std::int64_t>(width) * aspect_num + aspect_den / 2) / aspect_den), height};
}

// The display size of each frame as ffprobe decodes them, each change once
// (NAME.sizes: a frame's width, height and sample aspect ratio a line).
std::vector<Size> SizesShown(const std::string& clip) {
  std::ifstream file(ClipPath(clip) + ".sizes");
  std::vector<Size> sizes;
  int width = 0, height = 0, aspect_num = 0, aspect_den = 0;
  while (file >> width >> height >> aspect_num >> aspect_den) {
    const Size size = Shown(width, height, aspect_num, aspect_den);
    if (sizes.empty() || sizes.back() != size) sizes.push_back(size);
  }
  return sizes;
}

// The size is told at play, as the header gives it, then again whenever the
// picture shown takes another size: pixels of another count, or of another shape.
// The getters say what was told last.
TEST_F(EngineTest, VideoSizeIsToldAgainEachTimeThePictureChangesSize) {
  const std::string clip = "size-steps.ts";
  const ProbedFacts facts = ReadFacts(clip);
  std::vector<Size> expected{Shown(facts.width, facts.height, facts.aspect_num, facts.aspect_den)};
  for (const Size& size : SizesShown(clip))
    if (size != expected.back()) expected.push_back(size);
  ASSERT_GE(SizesShown(clip).size(), 3u) << "the clip's pictures should change size twice";
  ReelInput* input = Play(clip);
  const std::vector<SeenEvent> events = EventsUntil(reel_, kEnd);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().type, kSize);
  EXPECT_EQ(events.back().type, kEnd);
  std::vector<Size> told;
  for (const SeenEvent& event : events)
    if (event.type == kSize) told.push_back(Size{event.width, event.height});
  EXPECT_EQ(told, expected);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(libreel_video_get_width(input, &exc_), told.back().width);
  EXPECT_EQ(libreel_video_get_height(input, &exc_), told.back().height);
  EXPECT_EQ(TakeRaised(), Raised{});
}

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

namespace engine_test {
namespace {

constexpr int kSeekDone = REEL_EVENT_SEEK_DONE;

// What a host does after PLAYING, and the events from then to the last. A time of
// -1 seeks beyond the end.
enum class HostAct { kSeek, kPause, kStop };
struct HostStep {
  HostAct act;
  std::int64_t time_ms = 0;
  int wait_for = 0;  // the event to take before the next step; 0: go on at once
};
struct SeekSequence {
  const char* name;
  std::vector<HostStep> steps;
  std::vector<int> events;  // after PLAYING, to the last
};

void PrintTo(const SeekSequence& sequence, std::ostream* out) { *out << sequence.name; }

class SeekEvents : public EngineTest, public ::testing::WithParamInterface<SeekSequence> {};

TEST_P(SeekEvents, OneSeekDoneForEachSeekInOrderBeforeTheLastEvent) {
  ReelInput* input = Play("av.mp4");
  ASSERT_EQ(TypesOf(EventsUntil(reel_, kPlaying)), (std::vector<int>{kSize, kPlaying}));
  std::vector<SeenEvent> seen;
  std::vector<std::int64_t> targets;
  for (const HostStep& step : GetParam().steps) {
    if (step.act == HostAct::kPause) libreel_playlist_pause(reel_, &exc_);
    if (step.act == HostAct::kStop) libreel_playlist_stop(reel_, &exc_);
    if (step.act == HostAct::kSeek) {
      const std::int64_t length = libreel_input_get_length(input, &exc_);
      const std::int64_t target = step.time_ms < 0 ? length + 1000 : step.time_ms;
      libreel_input_set_time(input, target, &exc_);
      EXPECT_EQ(Time(input), std::min(target, length)) << "the time right after the seek";
      targets.push_back(std::min(target, length));
    }
    EXPECT_EQ(TakeRaised(), Raised{});
    if (step.wait_for != 0) {
      const std::vector<SeenEvent> until = EventsUntil(reel_, step.wait_for);
      seen.insert(seen.end(), until.begin(), until.end());
    }
  }
  const std::vector<SeenEvent> rest = EventsUntil(reel_, GetParam().events.back());
  seen.insert(seen.end(), rest.begin(), rest.end());
  EXPECT_EQ(TypesOf(seen), GetParam().events);
  ReelEvent after{};
  EXPECT_EQ(libreel_event_wait(reel_, 0, &after, &exc_), 0) << "an event after the last: " << after.type;
  // Once it has ended or stopped, the input seeks no more.
  libreel_input_set_time(input, 0, &exc_);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_NOT_PLAYING);
  EXPECT_EQ(targets.size(), static_cast<std::size_t>(std::count(GetParam().events.begin(), GetParam().events.end(), kSeekDone)));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SeekEvents,
    ::testing::Values(
        SeekSequence{"seek_then_past_the_end",
                     {{HostAct::kSeek, 1000, kSeekDone}, {HostAct::kSeek, -1, 0}},
                     {kSeekDone, kSeekDone, kEnd}},
        SeekSequence{"while_paused",
                     {{HostAct::kPause, 0, REEL_EVENT_PAUSED}, {HostAct::kSeek, 500, kSeekDone}, {HostAct::kPause, 0, 0},
                      {HostAct::kSeek, -1, 0}},
                     {REEL_EVENT_PAUSED, kSeekDone, REEL_EVENT_RESUMED, kSeekDone, kEnd}},
        SeekSequence{"repeated_fast",
                     {{HostAct::kSeek, 200, 0}, {HostAct::kSeek, 1500, 0}, {HostAct::kSeek, 700, 0}, {HostAct::kSeek, -1, 0}},
                     {kSeekDone, kSeekDone, kSeekDone, kSeekDone, kEnd}},
        SeekSequence{"stopped_before_the_picture",
                     {{HostAct::kSeek, 1200, 0}, {HostAct::kStop, 0, 0}},
                     {kSeekDone, kStopped}}),
    [](const auto& info) { return std::string(info.param.name); });

// Seeks made at once after play (before the first picture and sound are out) or once
// playing, where the sound leaves the playback after the seek (it cannot be decoded
// there): every seek has its SEEK_DONE, none before PLAYING, and the playback reaches
// its end.
struct SeeksWhileSoundLeaves {
  const char* name;
  const char* clip;
  bool after_playing;  // seek once PLAYING came; otherwise at once after play
  std::vector<std::int64_t> targets_ms;
  std::vector<int> events;  // from play to the end
};

void PrintTo(const SeeksWhileSoundLeaves& seeks, std::ostream* out) { *out << seeks.name; }

class SeeksAndSoundThatLeaves : public EngineTest, public ::testing::WithParamInterface<SeeksWhileSoundLeaves> {};

TEST_P(SeeksAndSoundThatLeaves, EachSeekIsDoneAfterPlayingAndThePlaybackEnds) {
  ReelInput* input = Play(GetParam().clip);
  std::vector<SeenEvent> events;
  if (GetParam().after_playing) events = EventsUntil(reel_, kPlaying);
  for (const std::int64_t target : GetParam().targets_ms) libreel_input_set_time(input, target, &exc_);
  EXPECT_EQ(TakeRaised(), Raised{});
  const std::vector<SeenEvent> rest = EventsUntil(reel_, kEnd);
  events.insert(events.end(), rest.begin(), rest.end());
  EXPECT_EQ(TypesOf(events), GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SeeksAndSoundThatLeaves,
    ::testing::Values(
        SeeksWhileSoundLeaves{"one_during_the_start", "av.mp4", false, {1000}, {kSize, kPlaying, kSeekDone, kEnd}},
        SeeksWhileSoundLeaves{"two_during_the_start", "av.mp4", false, {500, 1000},
                              {kSize, kPlaying, kSeekDone, kSeekDone, kEnd}},
        SeeksWhileSoundLeaves{"during_the_start_sound_that_leaves", "bad_audio.mkv", false, {1000},
                              {kSize, kError, kPlaying, kSeekDone, kEnd}},
        SeeksWhileSoundLeaves{"into_sound_that_leaves", "bad_audio_later.mkv", true, {1500},
                              {kSize, kPlaying, kError, kSeekDone, kEnd}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, SeekRefusesWhatItCannotDoAndChangesNothing) {
  ReelInput* input = Play("av.mp4");
  ASSERT_EQ(TypesOf(EventsUntil(reel_, kPlaying)), (std::vector<int>{kSize, kPlaying}));
  libreel_playlist_pause(reel_, &exc_);
  const std::int64_t before = Time(input);
  libreel_input_set_time(input, -1, &exc_);
  EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_ARGUMENT, "time -1 ms is negative"}));
  for (const double position : {-0.5, 1.01, std::nan("")}) {
    libreel_input_set_position(input, position, &exc_);
    EXPECT_EQ(TakeRaised().code, REEL_ERROR_ARGUMENT) << position;
  }
  libreel_input_set_time(nullptr, 0, &exc_);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_HANDLE);
  EXPECT_EQ(Time(input), before);
  EXPECT_EQ(TypesOf(EventsUntil(reel_, REEL_EVENT_PAUSED)), (std::vector<int>{REEL_EVENT_PAUSED}));
  ReelEvent after{};
  EXPECT_EQ(libreel_event_wait(reel_, 0, &after, &exc_), 0) << "a refused seek posted " << after.type;
  libreel_input_set_position(input, 0.5, &exc_);
  EXPECT_EQ(TakeRaised(), Raised{});
  EXPECT_EQ(Time(input), libreel_input_get_length(input, &exc_) / 2);
}

}  // namespace
}  // namespace engine_test
