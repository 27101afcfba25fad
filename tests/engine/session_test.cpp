// A session on the null outputs, seen from inside. The test moves a virtual time
// base, which the clock follows (itself without sound, through the null audio
// output's periods with it), so frames are checked against the clock exactly, pause
// by moving time on, and a clip plays to its end in steps that wait for the engine,
// never on the machine's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "clips.h"
#include "picture_hash.h"
#include "playback/session.h"
#include "tone_levels.h"


namespace reel {
namespace {

using engine_test::ClipPath;
using engine_test::FfmpegPictureHashes;
using engine_test::PictureHash;
using engine_test::ReadFacts;
using engine_test::TestNameOf;
using engine_test::WaitFor;

struct Played {
  std::shared_ptr<VirtualTime> time;
  std::unique_ptr<Session> session;
};

// Plays the clip on the null outputs, on a time base that moves only when the test
// moves it. 'engine' may carry taps and forced choices; without sound the clock is
// the time base alone.
struct Headless {
  EngineOptions engine;
  bool with_sound = true;
  std::shared_ptr<EventQueue> events;
  // The time the test moves, and what the engine reads it through (none: that time itself).
  std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(VirtualTime::Mode::kManual);
  std::shared_ptr<const TimeBase> read_through;
};

Played PlayHeadless(const char* clip, Headless headless = {}) {
  EngineOptions& engine = headless.engine;
  engine.video = OutputChoice::kNull;
  engine.audio = OutputChoice::kNull;
  std::shared_ptr<VirtualTime> time = headless.time;
  engine.time = headless.read_through ? headless.read_through : time;
  const PlaylistItem item{1, ClipPath(clip), "MyVideo", {}};
  OpenRequest request;
  request.file_name = item.file_name;
  request.want_audio = headless.with_sound;
  return Played{time, std::make_unique<Session>(item, MediaFile(request), engine, std::make_shared<AudioControls>(),
                                                std::move(headless.events))};
}

// Moves time on in steps of 'step' seconds until the session ends; before each step
// it waits until the session waits for time alone (every picture due shown or
// skipped, the sound handed over up to the clock), so that nothing comes late for
// the machine's speed. The wait has a real bound, for an engine that never gets there.
::testing::AssertionResult PlayInSteps(Played& played, double step = 0.02) {
  Session& session = *played.session;
  for (int steps = 0; session.IsPlaying(); ++steps) {
    if (steps > 100000) return ::testing::AssertionFailure() << "never ended";
    if (!WaitFor([&] { return session.WaitsForTimeAlone(); }))
      return ::testing::AssertionFailure() << "stuck at " << session.TimeMs() << " ms (" << session.frames_presented()
                                           << " shown, " << session.frames_dropped() << " skipped, began "
                                           << session.Began() << ")";
    played.time->Advance(step);
  }
  return ::testing::AssertionSuccess();
}

TEST(Session, NullOutputPresentsEachFrameAtItsTime) {
  Played played = PlayHeadless("video.avi");  // 25 frames a second, no sound: the clock is the time base
  Session& session = *played.session;
  EXPECT_FALSE(session.window_shown());
  ASSERT_TRUE(WaitFor([&] { return session.frames_presented() == 1; })) << "the first frame is due at once";
  for (std::uint64_t due = 2; due <= 10; ++due) {
    // The clock starts with the first picture, on another thread than the one that
    // shows it: time moves on only once the session waits for it.
    ASSERT_TRUE(WaitFor([&] { return session.WaitsForTimeAlone(); })) << "stuck before frame " << due;
    played.time->Advance(0.040);
    EXPECT_NEAR(static_cast<double>(session.TimeMs()), static_cast<double>((due - 1) * 40), 1.0);
    ASSERT_TRUE(WaitFor([&] { return session.frames_presented() >= due; })) << "frame " << due << " never came";
    // Time stands still until the next step: one more frame here would be early.
    EXPECT_EQ(session.frames_presented(), due);
  }
}

// Each frame at its time, none skipped and none late: what a decoder that keeps up
// gives, whatever the machine's load, since time waits for it. With sound (av.mp4)
// the null audio output's periods pace the clock.
class EveryFrame : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryFrame, IsShownOnceItsTimeComesAndNoneIsLateOrSkipped) {
  const engine_test::ProbedFacts probed = ReadFacts(GetParam());
  ASSERT_GT(probed.frames, 0u);
  Played played = PlayHeadless(GetParam());
  ASSERT_TRUE(PlayInSteps(played));
  EXPECT_EQ(played.session->frames_presented(), probed.frames);
  EXPECT_EQ(played.session->frames_dropped(), 0u);
  EXPECT_EQ(played.session->frames_late(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Clips, EveryFrame, ::testing::Values("video.avi", "av.mp4"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

// Time moved on by several of the null audio output's periods at once: it hands
// over each of them late, the clock follows to where time stands, and the
// presenter, woken as the clock moves on, shows every picture (late by less than a
// step, so none is skipped). Unwoken, the presenter slept through the first step
// for a time reckoned from where the clock had stood, and the playback stalled.
TEST(Session, StepsOfSeveralSoundPeriodsPlayThrough) {
  const engine_test::ProbedFacts probed = ReadFacts("av.mp4");
  ASSERT_GT(probed.frames, 0u);
  Played played = PlayHeadless("av.mp4");
  ASSERT_TRUE(PlayInSteps(played, 0.09));
  EXPECT_EQ(played.session->frames_presented(), probed.frames);
  EXPECT_EQ(played.session->frames_dropped(), 0u);
  EXPECT_LE(played.session->TimeMs(), probed.duration_ms);
  EXPECT_GE(played.session->TimeMs(), probed.duration_ms - 90) << "ended a step or more before the end";
}

// The played time, read through this, also moves on by itself by a step right after
// the thread it was told of next reads it: a host's step that lands between two of
// that thread's readings, as one does now and then on a busy machine.
class TimeMovingOnAfterAReading final : public TimeBase {
 public:
  explicit TimeMovingOnAfterAReading(std::shared_ptr<VirtualTime> time) : time_(std::move(time)) {}

  // The calling thread's next reading moves the time on by 'step' once it has read it.
  void MoveOnAfterTheNextReadingHere(double step) {
    std::lock_guard lock(mutex_);
    reader_ = std::this_thread::get_id();
    step_ = step;
  }

  double Now() const override {
    const double now = time_->Now();
    std::lock_guard lock(mutex_);
    if (reader_ == std::this_thread::get_id()) {
      reader_.reset();
      time_->Advance(step_);
    }
    return now;
  }
  bool Reached(double deadline) const override { return time_->Reached(deadline); }
  void WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                 double deadline) const override {
    time_->WaitUntil(changed, lock, deadline);
  }

 private:
  const std::shared_ptr<VirtualTime> time_;
  mutable std::mutex mutex_;  // guards reader_ and step_; takes the time's own lock inside
  mutable std::optional<std::thread::id> reader_;
  double step_ = 0;
};

// The presenter reckons its wait for the next picture from where time stood when it
// read the clock: time that moved on in between (the host's step, while a decoder's
// picture had woken the presenter) still shows that picture at its time. Reckoned
// from a later reading, the wait ran a step past it, and the presenter, which waits
// for a picture already due, never seemed to wait for time alone: the playback
// stalled. Here, once each picture but the last is shown and the next one waits in
// the queue, such a step comes as the presenter next reads the time.
TEST(Session, APictureIsShownAtItsTimeThoughTimeMovedOnAsThePresenterReadIt) {
  const engine_test::ProbedFacts probed = ReadFacts("video.avi");
  ASSERT_GT(probed.frames, 0u);
  constexpr double kStep = 0.02;  // PlayInSteps' own
  Headless headless;
  headless.with_sound = false;  // the clock is the time base
  auto time = std::make_shared<TimeMovingOnAfterAReading>(headless.time);
  headless.read_through = time;
  struct Shown {
    std::atomic<Session*> session{nullptr};
    std::atomic<std::uint64_t> pictures{0};
  };
  auto shown = std::make_shared<Shown>();
  headless.engine.picture_tap = [time, shown, frames = probed.frames](const AVFrame&, double, std::uint64_t) {
    Session* session = shown->session.load();
    // The tap runs on the presenter's thread, which takes the next picture from the
    // queue before it reads the time again.
    if (session != nullptr && ++shown->pictures < frames && WaitFor([&] { return session->PictureQueued(); }))
      time->MoveOnAfterTheNextReadingHere(kStep);
  };
  Played played = PlayHeadless("video.avi", std::move(headless));
  shown->session = played.session.get();
  ASSERT_TRUE(PlayInSteps(played, kStep));
  EXPECT_EQ(played.session->frames_presented(), probed.frames);
  EXPECT_EQ(played.session->frames_dropped(), 0u);
  EXPECT_EQ(played.session->frames_late(), 0u);
}

// Decoders that hold pictures back for reordering: the first picture comes from a
// decoder of its own, drained after the keyframe, and the stream's decoder goes on
// from that keyframe, opened again for the threads that keyframe's cost asks for.
// Every picture ffmpeg decodes is shown once, in its order, and none other: the
// first not twice, none before it, none lost at the hand-over, nor where the
// decoder's threads change (open GOPs, whose leading pictures refer to the GOP
// before them, included).
struct PictureOrderCase {
  const char* clip;
  int threads;        // forced on the stream's decoder once the first keyframe was measured; 0: the engine's own
  int later_threads;  // forced from the second keyframe on; 0: the engine's own
};

class EveryPictureOnce : public ::testing::TestWithParam<PictureOrderCase> {};

TEST_P(EveryPictureOnce, InTheOrderFfmpegDecodesThem) {
  const PictureOrderCase& c = GetParam();
  if (!engine_test::DecodedBitExactHere(c.clip)) GTEST_SKIP() << "not decoded bit for bit as the oracle's";
  const std::vector<std::string> expected = FfmpegPictureHashes(c.clip);
  ASSERT_GT(expected.size(), 1u);
  std::mutex shown_mutex;
  std::vector<std::string> shown;
  Headless headless;
  headless.with_sound = false;  // the clock is the virtual time base
  EngineOptions& engine = headless.engine;
  engine.picture_tap = [&](const AVFrame& frame, double, std::uint64_t) {
    std::string hash = PictureHash(frame);
    std::lock_guard lock(shown_mutex);
    shown.push_back(std::move(hash));
  };
  std::atomic<int> measured{0};
  std::atomic<int> keyframes{0};
  engine.thread_choice = [&](int threads, int keyframe) {
    if (keyframe == 0) measured = threads;
    keyframes = std::max(keyframes.load(), keyframe);
    if (keyframe == 0 && c.threads > 0) return c.threads;
    if (keyframe == 1 && c.later_threads > 0) return c.later_threads;
    return threads;
  };
  Played played = PlayHeadless(c.clip, std::move(headless));
  // Steps of a binary fraction of a second, which add up exactly.
  ASSERT_TRUE(PlayInSteps(played, 1.0 / 32));
  EXPECT_EQ(played.session->frames_dropped(), 0u);
  // A small clip's header asks for one thread: the forced count is a change.
  if (c.threads > 0) {
    EXPECT_GE(measured.load(), 1) << "the keyframe was never measured";
  }
  if (c.later_threads > 0) {
    EXPECT_GE(keyframes.load(), 1) << "no keyframe after the first";
  }
  std::lock_guard lock(shown_mutex);
  EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(Clips, EveryPictureOnce,
                         ::testing::Values(PictureOrderCase{"bframes-h264.mkv", 0, 0}, PictureOrderCase{"bframes-h264.avi", 0, 0},
                                           PictureOrderCase{"bframes-mpeg4.avi", 0, 0}, PictureOrderCase{"hevc.mp4", 0, 0},
                                           PictureOrderCase{"seek-h264.mp4", 0, 0}, PictureOrderCase{"seek-hevc.mkv", 0, 0},
                                           PictureOrderCase{"seek-h264.mp4", 3, 0}, PictureOrderCase{"seek-hevc.mkv", 3, 0},
                                           PictureOrderCase{"bframes-h264.mkv", 4, 0},
                                           // More threads at the next keyframe, whose leading pictures only
                                           // the old decoder has whole.
                                           PictureOrderCase{"leading-h264.mkv", 0, 3}, PictureOrderCase{"leading-hevc.mkv", 0, 3},
                                           PictureOrderCase{"leading-hevc.mkv", 2, 5}, PictureOrderCase{"seek-h264.mp4", 0, 3},
                                           // More threads at a recovery point flagged a keyframe: the new
                                           // decoder has no whole picture until some frames after it.
                                           PictureOrderCase{"recovery-h264.ts", 0, 3}),
                         [](const auto& info) {
                           std::string name = TestNameOf(info.param.clip);
                           if (info.param.threads > 0) name += "_" + std::to_string(info.param.threads) + "_threads";
                           if (info.param.later_threads > 0) name += "_then_" + std::to_string(info.param.later_threads);
                           return name;
                         });

// After a seek into a group of pictures, the way to the target is decoded by a
// decoder of its own with frame threads, and the stream's decoder takes over at the
// next keyframe, which opens its group in these clips (SeekCatchUpThreads). Every
// picture from the target to the end is ffmpeg's, once, in its order: none lost or
// shown twice where the decoders hand over.
struct SeekClip {
  const char* clip;
  const char* oracle;  // the clip whose ffmpeg decode has the same pictures
};

void PrintTo(const SeekClip& c, std::ostream* out) { *out << c.clip; }

class EveryPictureAfterASeek : public ::testing::TestWithParam<SeekClip> {};

TEST_P(EveryPictureAfterASeek, IsFfmpegsOnceInOrderAcrossTheNextKeyframes) {
  const SeekClip& c = GetParam();
  if (!engine_test::DecodedBitExactHere(c.clip)) GTEST_SKIP() << "not decoded bit for bit as the oracle's";
  const std::vector<std::string> expected = FfmpegPictureHashes(c.oracle);
  ASSERT_GT(expected.size(), 1u);
  constexpr std::uint64_t kSeeks = 1;
  constexpr std::int64_t kTargetMs = 1460;  // a keyframe each second: within the second group, before the third
  std::mutex shown_mutex;
  std::vector<std::string> shown_after;
  Headless headless;
  headless.with_sound = false;  // the clock is the virtual time base
  headless.engine.picture_tap = [&](const AVFrame& frame, double, std::uint64_t seeks) {
    if (seeks != kSeeks) return;
    std::string hash = PictureHash(frame);
    std::lock_guard lock(shown_mutex);
    shown_after.push_back(std::move(hash));
  };
  Played played = PlayHeadless(c.clip, std::move(headless));
  Session& session = *played.session;
  for (int step = 0; step < 4; ++step) {
    ASSERT_TRUE(WaitFor([&] { return session.WaitsForTimeAlone(); })) << "stuck before the seek";
    played.time->Advance(1.0 / 32);
  }
  session.Seek(kTargetMs);
  ASSERT_TRUE(PlayInSteps(played, 1.0 / 32));
  EXPECT_EQ(session.frames_dropped(), 0u);
  std::lock_guard lock(shown_mutex);
  ASSERT_FALSE(shown_after.empty()) << "no picture after the seek";
  const auto first = std::find(expected.begin(), expected.end(), shown_after.front());
  ASSERT_NE(first, expected.end()) << "the first picture after the seek is none of ffmpeg's";
  EXPECT_EQ(shown_after, std::vector<std::string>(first, expected.end()));
}

INSTANTIATE_TEST_SUITE_P(Clips, EveryPictureAfterASeek,
                         ::testing::Values(SeekClip{"seek-h264.mp4", "seek-h264.mp4"},
                                           SeekClip{"seek-hevc.mkv", "seek-hevc.mkv"},
                                           SeekClip{"seek-mpeg4.mkv", "seek-mpeg4.mkv"},
                                           SeekClip{"seek-mpeg4.avi", "seek-mpeg4-closed.mkv"},
                                           SeekClip{"seek-vp9.webm", "seek-vp9.webm"}),
                         [](const auto& info) { return TestNameOf(info.param.clip); });

TEST(Session, PausedTheClockStandsStillHoweverLongTimeRunsOn) {
  Played played = PlayHeadless("video.avi");
  Session& session = *played.session;
  ASSERT_TRUE(WaitFor([&] { return session.frames_presented() == 1; }));
  for (std::uint64_t shown = 2; shown <= 6; ++shown) {
    played.time->Advance(0.04);
    ASSERT_TRUE(WaitFor([&] { return session.frames_presented() == shown; }));
  }
  session.TogglePause();
  EXPECT_FALSE(session.IsPlaying());
  const std::int64_t frozen = session.TimeMs();
  played.time->Advance(30.0);
  EXPECT_EQ(session.TimeMs(), frozen) << "the clock moved while paused";
  session.TogglePause();
  EXPECT_TRUE(session.IsPlaying());
  EXPECT_EQ(session.TimeMs(), frozen) << "resuming skipped the paused time";
  // Frames 7 and 8 come only now: none came while paused, and none was skipped.
  for (std::uint64_t shown = 7; shown <= 8; ++shown) {
    played.time->Advance(0.04);
    ASSERT_TRUE(WaitFor([&] { return session.frames_presented() == shown; }));
  }
  EXPECT_NEAR(static_cast<double>(session.TimeMs()), static_cast<double>(frozen + 80), 1.0);
  EXPECT_EQ(session.frames_dropped(), 0u);
}

// With sound: time stands still while the host pauses and resumes a thousand times;
// the null output must not take a new period of sound at each resume (it did, and
// such a storm of calls played a 2 s clip to its end at once).
TEST(Session, PausingAndResumingFastDoesNotPlayTheSoundFaster) {
  Played played = PlayHeadless("av.avi");
  Session& session = *played.session;
  ASSERT_TRUE(WaitFor([&] { return session.Began(); }));
  for (int i = 0; i < 1000; ++i) session.TogglePause();
  played.time->Advance(0.001);
  EXPECT_TRUE(WaitFor([&] { return session.TimeMs() >= 1; }));
  EXPECT_LE(session.TimeMs(), 20) << "one period of sound at most was played";
}

// The file holds its pictures 5 s behind their sound: the reader must read that far
// ahead in the sound without waiting, or the pictures come seconds late and are
// skipped. Time waits for the decoder, so none may be.
TEST(Session, BadlyInterleavedFilePlaysBothStreamsInStep) {
  const engine_test::ProbedFacts probed = ReadFacts("video_late.mkv");
  Played played = PlayHeadless("video_late.mkv");
  ASSERT_TRUE(PlayInSteps(played));
  EXPECT_EQ(played.session->frames_presented(), probed.frames);
  EXPECT_EQ(played.session->frames_dropped(), 0u);
}

// The bytes of a clip's packets of one kind, as FFmpeg's reader gives them.
std::size_t StreamBytes(const char* clip, AVMediaType kind) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, ClipPath(clip).c_str(), nullptr, nullptr) < 0) return 0;
  std::size_t bytes = 0;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    PacketPtr packet = NewPacket();
    while (av_read_frame(format, packet.get()) >= 0) {
      if (format->streams[packet->stream_index]->codecpar->codec_type == kind)
        bytes += static_cast<std::size_t>(packet->size);
      av_packet_unref(packet.get());
    }
  }
  avformat_close_input(&format);
  return bytes;
}

// Interleaved stereo frames in which either channel is louder than silence.
std::size_t HeardFrames(const std::vector<float>& samples) {
  std::size_t heard = 0;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
    if (std::fabs(samples[i]) > engine_test::kSilence || std::fabs(samples[i + 1]) > engine_test::kSilence) ++heard;
  return heard;
}

// Files whose one stream lies further on in the file than its times say, with a
// read-ahead made small beside them (a share of the bytes of the stream read ahead
// of it), and a file whose sound simply ends early. Within the allowance both
// streams play in step. Past it, waiting on would stall the playback for good (the
// reader waiting for room, the starved decoder for packets, the other for the
// clock, the clock for the starved stream): the starved stream leaves with an error
// that says why, after what was stored in place has played, and the other plays to
// its end. A stream that merely ended early is no error, and is heard whole; nor is
// one stored in place, whatever the other weighs.
TEST(Session, AStreamStoredFarBehindTheOtherLeavesRatherThanStallingThePlayback) {
  constexpr int kRate = 48000;  // the clips' sound, and ffmpeg's decode of it beside each
  const struct {
    const char* clip;
    AVMediaType read_ahead;    // the stream the reader goes through to reach the other
    double allowance_seconds;  // the starved allowance: that stream's bytes of this many seconds
    const char* leaves;        // the stream that leaves, or none
    double before_skew;        // seconds stored in place (make_clips.sh), played before it leaves
  } cases[] = {
      // Within: twice the whole file.
      {"skew-sound.mkv", AVMEDIA_TYPE_VIDEO, 8, nullptr, 0},
      {"skew-video.mkv", AVMEDIA_TYPE_AUDIO, 8, nullptr, 0},
      // Past it: less than the skew (2 s or more).
      {"skew-sound.mkv", AVMEDIA_TYPE_VIDEO, 1.25, "audio", 0},
      {"skew-sound-mid.mkv", AVMEDIA_TYPE_VIDEO, 1.25, "audio", 1.5},
      {"skew-video.mkv", AVMEDIA_TYPE_AUDIO, 1.25, "video", 0},
      {"skew-video-mid.mkv", AVMEDIA_TYPE_AUDIO, 1.25, "video", 1.5},
      {"sound-ends-early.mkv", AVMEDIA_TYPE_VIDEO, 1.25, nullptr, 0},
      // Stored in place, with less than the half second of sound the output holds
      // ahead: the sound's decoder empties its queue as each packet comes, while
      // its sound plays on, and nothing is cut.
      {"raw-in-place.avi", AVMEDIA_TYPE_VIDEO, 0.25, nullptr, 0},
      {"raw-in-place.avi", AVMEDIA_TYPE_VIDEO, 0.1, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clip) + ", allowance " + std::to_string(c.allowance_seconds) + " s of its " +
                 av_get_media_type_string(c.read_ahead));
    const engine_test::ProbedFacts probed = ReadFacts(c.clip);
    ASSERT_GT(probed.frames, 0u);
    ASSERT_GT(probed.duration_ms, 0);
    const std::size_t read_ahead = StreamBytes(c.clip, c.read_ahead);
    ASSERT_GT(read_ahead, 0u);
    const auto allowance = static_cast<std::size_t>(static_cast<double>(read_ahead) * c.allowance_seconds * 1000.0 /
                                                    static_cast<double>(probed.duration_ms));
    auto heard = std::make_shared<std::vector<float>>();
    auto heard_mutex = std::make_shared<std::mutex>();
    Headless headless;
    EngineOptions& engine = headless.engine;
    engine.packet_budget = PacketBudget{allowance / 2, 1.0, 25, allowance};
    engine.sound_tap = [heard, heard_mutex](const float* samples, std::size_t frames) {
      std::lock_guard lock(*heard_mutex);
      heard->insert(heard->end(), samples, samples + frames * 2);
    };
    auto events = std::make_shared<EventQueue>();
    headless.events = events;
    Played played = PlayHeadless(c.clip, std::move(headless));
    ASSERT_TRUE(PlayInSteps(played, 0.04));
    std::vector<Event> errors;
    bool ended = false;
    while (std::optional<Event> event = events->Wait(std::chrono::milliseconds(0))) {
      EXPECT_FALSE(ended) << "an event after the end: " << event->type;
      if (event->type == REEL_EVENT_ERROR) errors.push_back(*event);
      ended = ended || event->type == REEL_EVENT_END;
    }
    EXPECT_TRUE(ended);
    const std::size_t expected_heard = HeardFrames(engine_test::ReadSamples(ClipPath(c.clip) + ".f32"));
    std::size_t heard_frames = 0;
    {
      std::lock_guard lock(*heard_mutex);
      heard_frames = HeardFrames(*heard);
    }
    constexpr std::size_t kHeardSlack = kRate / 100;  // 10 ms, for where the tone crosses silence
    // An MP3 frame's samples (the sound that leaves is MP3): the frame across the
    // skew's start is heard only in part, the one before it only once the next is decoded.
    constexpr double kMp3Frame = 1152;
    if (c.leaves == nullptr) {
      EXPECT_TRUE(errors.empty()) << errors.front().message;
      EXPECT_NEAR(static_cast<double>(heard_frames), static_cast<double>(expected_heard), kHeardSlack)
          << "all the sound ffmpeg decodes is heard";
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors.front().code, REEL_ERROR_NOT_MEDIA);
      EXPECT_NE(errors.front().message.find(std::string("the ") + c.leaves + " of"), std::string::npos)
          << errors.front().message;
      EXPECT_NE(errors.front().message.find("further on in the file"), std::string::npos) << errors.front().message;
    }
    if (c.leaves != nullptr && std::string(c.leaves) == "audio") {
      EXPECT_LE(heard_frames, expected_heard + kHeardSlack);
      EXPECT_GE(static_cast<double>(heard_frames), c.before_skew * kRate - 2 * kMp3Frame - kHeardSlack);
    }
    if (c.leaves != nullptr && std::string(c.leaves) == "video") {
      EXPECT_NEAR(static_cast<double>(heard_frames), static_cast<double>(expected_heard), kHeardSlack)
          << "the sound plays on to its end without the pictures";
      // The pictures stored in place are shown, but for the one across the skew's start.
      const double frames_in_place = static_cast<double>(probed.frames) * c.before_skew * 1000.0 /
                                     static_cast<double>(probed.duration_ms);
      EXPECT_GE(static_cast<double>(played.session->frames_presented()), std::floor(frames_in_place) - 1);
      EXPECT_LE(played.session->frames_presented(), probed.frames);
    } else {
      EXPECT_EQ(played.session->frames_presented(), probed.frames) << "every picture is shown";
      EXPECT_EQ(played.session->frames_dropped(), 0u);
    }
  }
}

// A video cut before its first picture (its packets lie too far on in the file):
// with no picture to come in this serial, PLAYING comes once the sound is heard, not
// once the reader meets a packet of the video, seconds of sound further on.
TEST(Session, AVideoCutBeforeItsFirstPictureHoldsNothingBack) {
  const char* clip = "skew-video.mkv";
  const std::size_t read_ahead = StreamBytes(clip, AVMEDIA_TYPE_AUDIO);
  ASSERT_GT(read_ahead, 0u);
  const std::size_t allowance = read_ahead / 8;
  auto heard = std::make_shared<std::atomic<std::size_t>>(0);
  EngineOptions engine;
  engine.video = OutputChoice::kNull;
  engine.audio = OutputChoice::kNull;
  auto time = std::make_shared<VirtualTime>(VirtualTime::Mode::kManual);
  engine.time = time;
  engine.packet_budget = PacketBudget{allowance / 2, 1.0, 25, allowance};
  engine.sound_tap = [heard](const float*, std::size_t frames) { *heard += frames; };
  const PlaylistItem item{1, ClipPath(clip), "MyVideo", {}};
  OpenRequest request;
  request.file_name = item.file_name;
  Played played{time, std::make_unique<Session>(item, MediaFile(request), engine, std::make_shared<AudioControls>())};
  Session& session = *played.session;
  for (int steps = 0; session.IsPlaying() && heard->load() == 0; ++steps) {
    ASSERT_LT(steps, 1000) << "no sound heard";
    ASSERT_TRUE(WaitFor([&] { return session.WaitsForTimeAlone(); })) << "stuck at " << session.TimeMs() << " ms";
    time->Advance(0.04);
  }
  ASSERT_TRUE(WaitFor([&] { return session.WaitsForTimeAlone(); }));
  EXPECT_EQ(session.frames_presented(), 0u) << "the video was not cut before its first picture";
  EXPECT_TRUE(session.Began()) << "sound heard, no picture to come, and no PLAYING at " << session.TimeMs() << " ms";
}

// One frame's time lies some 180 million years in: the presenter must neither wait
// for it nor let it decide when the video ends (under the sanitize preset, turning
// that time into a wait was undefined behaviour, and the presenter spun for good).
class HugeFrameTime : public ::testing::TestWithParam<const char*> {};

TEST_P(HugeFrameTime, PlaysToItsEndAndAccountsForEveryFrame) {
  const engine_test::ProbedFacts probed = ReadFacts(GetParam());
  ASSERT_GT(probed.frames, 0u);
  Played played = PlayHeadless(GetParam());
  Session& session = *played.session;
  ASSERT_TRUE(PlayInSteps(played));
  EXPECT_EQ(session.frames_presented() + session.frames_dropped(), probed.frames);
  EXPECT_LE(session.TimeMs(), probed.duration_ms);
  EXPECT_GE(session.TimeMs(), probed.duration_ms * 3 / 4) << "ended long before the end";
}

INSTANTIATE_TEST_SUITE_P(Clips, HugeFrameTime, ::testing::Values("huge_time.ogg", "huge_time_video.ogg"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

// Files whose times jump, begin late or leave holes, against ffmpeg's decode of the
// same file: every picture is shown (time waits for the decoder, so a skipped one
// was skipped for its time), the clock runs to where ffmpeg's decode
// ends, and the length counts from the same start as the time.
class PlaysThrough : public ::testing::TestWithParam<const char*> {};

TEST_P(PlaysThrough, EveryPictureAndTheWholeTime) {
  const engine_test::ProbedFacts probed = ReadFacts(GetParam());
  ASSERT_GT(probed.played_ms, 0) << "no decode by ffmpeg to compare with";
  Played played = PlayHeadless(GetParam());
  Session* session = played.session.get();
  ASSERT_TRUE(PlayInSteps(played));
  EXPECT_EQ(session->frames_presented(), probed.frames);
  EXPECT_EQ(session->frames_dropped(), 0u);
  // Within one picture's time (25 a second) of ffmpeg's decode, whose end is that of
  // its last packet, less exact than the frames' own.
  constexpr std::int64_t kFrameMs = 40;
  EXPECT_NEAR(session->TimeMs(), probed.played_ms, kFrameMs) << "the time at the end";
  if (probed.duration_ms > 0) {
    EXPECT_NEAR(session->LengthMs(), probed.played_ms, kFrameMs);
    EXPECT_LE(session->Position(), 1.0);
    EXPECT_GE(session->Position(), 0.95);
  } else {
    EXPECT_EQ(session->LengthMs(), 0) << "a file that does not tell its length";
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, PlaysThrough,
                         ::testing::Values("joined.ts", "pts-jump.ts", "cluster-jump.mkv", "chained.ogg",
                                           "late-sound.mkv", "sound-hole.mkv", "sound-far.mkv", "before-zero.mkv", "start-10s.mkv", "start-10s.mp4",
                                           "start-10s.ts"),
                         [](const auto& info) { return TestNameOf(info.param); });

}  // namespace
}  // namespace reel
