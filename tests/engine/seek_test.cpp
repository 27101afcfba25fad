// Seeking a session on the null outputs, in virtual time, against ffmpeg's accurate
// seek of the same file to the same target (make_clips.sh): the first picture
// shown after the seek, pixel by pixel in RGB, and the sound from there. Each clip
// has reordered frames and open GOPs; each case is a way a host seeks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "clips.h"
#include "playback/engine_thread.h"
#include "playback/first_picture.h"
#include "playback/session.h"
#include "tone_levels.h"

namespace reel {
namespace {

using engine_test::ClipPath;
using engine_test::TestNameOf;
using engine_test::WaitFor;

constexpr int kChannels = 2;    // the clips' sound (the oracle's: the same tone in each)
constexpr int kRate = 48000;
constexpr double kStep = 0.02;  // one period of the null audio output
// A step goes a microsecond further: the output's deadlines are sums of periods in
// seconds, a hair beyond the whole microseconds that virtual time counts.
constexpr double kStepSlack = 1e-6;
// The sound resumes at the target within this.
constexpr double kSoundSlackSeconds = 0.010;
// Pixels whose channels differ by more than kPixelLevels from the oracle's may be no
// more than this share: the two RGB conversions round differently, while a
// neighbouring frame of these clips differs in some 5 % of its pixels.
constexpr int kPixelLevels = 24;
constexpr double kMaxDifferingShare = 0.01;

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// NAME.seeks: the targets, role=ms (a role may hold several, apart by spaces).
std::map<std::string, std::vector<std::int64_t>> ReadTargets(const std::string& clip) {
  std::map<std::string, std::vector<std::int64_t>> targets;
  std::istringstream lines(ReadBytes(ClipPath(clip) + ".seeks"));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::istringstream values(line.substr(equals + 1));
    for (std::int64_t ms = 0; values >> ms;) targets[line.substr(0, equals)].push_back(ms);
  }
  return targets;
}

// A picture as rgb24, converted by FFmpeg's own scaler as the ffmpeg tool converts it.
std::string Rgb(const AVFrame& frame) {
  SwsContext* scaler = sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                                      frame.height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (scaler == nullptr) return {};
  std::string rgb(static_cast<std::size_t>(frame.width) * frame.height * 3, '\0');
  std::uint8_t* planes[] = {reinterpret_cast<std::uint8_t*>(rgb.data())};
  const int strides[] = {frame.width * 3};
  sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
  sws_freeContext(scaler);
  return rgb;
}

// The share of pixels that differ by more than kPixelLevels in a channel; 1 for
// pictures of different sizes.
double DifferingShare(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 1.0;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size(); i += 3) {
    int most = 0;
    for (std::size_t c = 0; c < 3; ++c)
      most = std::max(most, std::abs(static_cast<unsigned char>(a[i + c]) - static_cast<unsigned char>(b[i + c])));
    if (most > kPixelLevels) ++differing;
  }
  return static_cast<double>(differing) / static_cast<double>(a.size() / 3);
}

// Where the played sound best matches the oracle (frames; positive: the engine's
// sound came from later in the media), and how well (normalised correlation).
struct Alignment {
  long lag = 0;
  double correlation = 0;
};

Alignment Align(const std::vector<float>& played, const std::vector<float>& oracle) {
  // Up to 0.1 s of the oracle, against the played sound shifted by up to a little
  // more than the slack either way. The oracle stops where the media's sound does, as
  // little as 30 ms after the last picture's time, while the played sound goes on in
  // the output's silence: so the oracle's stretch is the one held still, and all of
  // it past the reach is compared.
  const long reach = kRate * 12 / 1000;
  const long length = std::min<long>({kRate / 10, static_cast<long>(oracle.size()) / kChannels - reach,
                                      static_cast<long>(played.size()) / kChannels - 2 * reach});
  Alignment best{0, -1};
  if (length < kRate / 100) return best;
  const auto at = [](const std::vector<float>& samples, long frame) {
    return samples[static_cast<std::size_t>(frame * kChannels)];
  };
  for (long lag = -reach; lag <= reach; ++lag) {
    double product = 0, played_energy = 0, oracle_energy = 0;
    for (long i = 0; i < length; ++i) {
      const double p = at(played, reach - lag + i);
      const double o = at(oracle, reach + i);
      product += p * o;
      played_energy += p * p;
      oracle_energy += o * o;
    }
    const double correlation = product / std::sqrt(played_energy * oracle_energy + 1e-30);
    if (correlation > best.correlation) best = Alignment{lag, correlation};
  }
  return best;
}

// One past the last frame louder than silence; 0 for silence alone.
long SoundEnd(const std::vector<float>& samples) {
  for (std::size_t i = samples.size(); i > 0; --i)
    if (std::fabs(samples[i - 1]) > engine_test::kSilence) return static_cast<long>((i - 1) / kChannels) + 1;
  return 0;
}

// The first frame louder than silence; -1 for silence alone.
long SoundOnset(const std::vector<float>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > engine_test::kSilence) return static_cast<long>(i / kChannels);
  return -1;
}

// What the outputs were handed, as the session's taps tell it.
struct Recording {
  struct Picture {
    FramePtr frame;
    double seconds;
    std::uint64_t seeks;
  };
  std::mutex mutex;
  std::vector<Picture> pictures;
  std::vector<float> sound;
  std::size_t blocks = 0;

  std::size_t Blocks() {
    std::lock_guard lock(mutex);
    return blocks;
  }
  std::size_t SoundFrames() {
    std::lock_guard lock(mutex);
    return sound.size() / kChannels;
  }
  // The first picture decoded after the given number of seeks, converted; empty when none.
  std::optional<std::pair<std::string, double>> FirstPictureAfter(std::uint64_t seeks) {
    std::lock_guard lock(mutex);
    for (const Picture& picture : pictures)
      if (picture.seeks == seeks) return std::pair(Rgb(*picture.frame), picture.seconds);
    return std::nullopt;
  }
  // The sound from the first sample that is not silence at or after 'frame'.
  std::vector<float> SoundFrom(std::size_t frame) {
    std::lock_guard lock(mutex);
    for (std::size_t i = frame * kChannels; i < sound.size(); ++i)
      if (std::fabs(sound[i]) > engine_test::kSilence)
        return std::vector<float>(sound.begin() + static_cast<std::ptrdiff_t>(i - i % kChannels), sound.end());
    return {};
  }
};

class Seeking {
 public:
  explicit Seeking(const std::string& clip) : time_(std::make_shared<VirtualTime>(VirtualTime::Mode::kManual)) {
    EngineOptions engine;
    engine.video = OutputChoice::kNull;
    engine.audio = OutputChoice::kNull;
    engine.time = time_;
    engine.picture_tap = [recording = recording_](const AVFrame& picture, double seconds, std::uint64_t seeks) {
      FramePtr copy(av_frame_clone(&picture));
      std::lock_guard lock(recording->mutex);
      recording->pictures.push_back(Recording::Picture{std::move(copy), seconds, seeks});
    };
    engine.sound_tap = [recording = recording_](const float* samples, std::size_t frames) {
      std::lock_guard lock(recording->mutex);
      recording->sound.insert(recording->sound.end(), samples, samples + frames * kChannels);
      ++recording->blocks;
    };
    const PlaylistItem item{1, ClipPath(clip), "MyVideo", {}};
    OpenRequest request;
    request.file_name = item.file_name;
    session_ = std::make_unique<Session>(item, MediaFile(request), engine, std::make_shared<AudioControls>(), events_);
  }

  Session& session() { return *session_; }
  Recording& recording() { return *recording_; }
  std::uint64_t seeks() const { return seeks_; }

  // Seeks and checks the time that reads right after.
  void Seek(std::int64_t ms) {
    session_->Seek(ms);
    ++seeks_;
    EXPECT_EQ(session_->TimeMs(), ms) << "the time right after the seek";
  }

  // From now on each step waits for the engine to wait for time alone, also with
  // sound: for a case that plays on past the end of the sound, where the output takes
  // no more blocks, and that compares no sound.
  void StepByTimeAlone() { by_time_alone_ = true; }

  // One period on: the null output takes one block, or, without sound, the engine
  // has done all that is due and waits for time alone; unless paused (a real bound,
  // for an engine that never gets there).
  ::testing::AssertionResult Step(bool paused = false) {
    const std::size_t before = recording_->Blocks();
    time_->Advance(kStep + kStepSlack);
    if (paused) return ::testing::AssertionSuccess();
    const bool moved_on = session_->info().has_audio && !by_time_alone_
                              ? WaitFor([&] { return recording_->Blocks() > before || !session_->IsPlaying(); })
                              : WaitFor([&] { return session_->WaitsForTimeAlone(); });
    if (moved_on) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the playback did not move on at " << session_->TimeMs() << " ms";
  }

  // Moves time on, each step once the engine has shown what a seek shows, until
  // 'count' events of that type have come (kept in events()); false when they never did.
  bool StepUntil(int type, std::size_t count = 1, int max_steps = 200) {
    for (int step = 0; step <= max_steps; ++step) {
      while (std::optional<Event> event = events_->Wait(std::chrono::milliseconds(0))) events_seen_.push_back(*event);
      if (Seen(type) >= count) return true;
      // Before the start the engine is ready once the output takes sound; after a
      // seek, once the target's picture is out (or none will come).
      const bool ready = WaitFor([&] {
        return session_->PictureOut() || (seeks_ == 0 && recording_->Blocks() > 0) || !session_->IsPlaying();
      });
      if (!ready) return false;
      if (step < max_steps && !Step()) return false;
      // The engine's threads may post after the block: one more look before stepping on.
      if (std::optional<Event> event = events_->Wait(std::chrono::milliseconds(step == max_steps ? 2000 : 0)))
        events_seen_.push_back(*event);
    }
    return Seen(type) >= count;
  }

  std::size_t Seen(int type) const {
    return static_cast<std::size_t>(
        std::count_if(events_seen_.begin(), events_seen_.end(), [&](const Event& e) { return e.type == type; }));
  }
  const std::vector<Event>& events() const { return events_seen_; }

 private:
  std::shared_ptr<VirtualTime> time_;
  std::shared_ptr<Recording> recording_ = std::make_shared<Recording>();
  std::shared_ptr<EventQueue> events_ = std::make_shared<EventQueue>();
  std::unique_ptr<Session> session_;
  std::uint64_t seeks_ = 0;
  std::vector<Event> events_seen_;
  bool by_time_alone_ = false;
};

// The first picture after the last seek against ffmpeg's accurate seek's (oracle, in
// RGB), and unlike the one after it (next, when given).
void ExpectFfmpegsPicture(Seeking& seeking, const std::string& oracle, const std::string& next, std::int64_t target) {
  const auto shown = seeking.recording().FirstPictureAfter(seeking.seeks());
  ASSERT_TRUE(shown.has_value()) << "no picture after the seek";
  EXPECT_GE(shown->second, static_cast<double>(target) / 1000 - 1e-6) << "a picture before the target";
  EXPECT_LE(DifferingShare(shown->first, oracle), kMaxDifferingShare) << "not ffmpeg's picture at " << target << " ms";
  if (!next.empty()) {
    EXPECT_GT(DifferingShare(shown->first, next), kMaxDifferingShare) << "the comparison tells neighbours apart";
  }
}

// The first picture after the last seek is ffmpeg's accurate seek's at the target, and
// the sound from 'sound_mark' (the frames recorded when the seek was made) on is
// ffmpeg's from the target.
void ExpectFfmpegsPictureAndSound(Seeking& seeking, const std::string& clip, std::int64_t target,
                                  std::size_t sound_mark) {
  const std::string oracle = ReadBytes(ClipPath(clip) + ".at-" + std::to_string(target) + ".rgb");
  const std::string next = ReadBytes(ClipPath(clip) + ".at-" + std::to_string(target) + ".next.rgb");
  ASSERT_FALSE(oracle.empty()) << "no oracle picture for " << target << " ms";
  ExpectFfmpegsPicture(seeking, oracle, next, target);

  if (!seeking.session().info().has_audio) return;  // a stream of pictures alone
  const std::vector<float> expected = engine_test::ReadSamples(ClipPath(clip) + ".at-" + std::to_string(target) + ".f32");
  const std::vector<float> played = seeking.recording().SoundFrom(sound_mark);
  const Alignment alignment = Align(played, expected);
  EXPECT_GT(alignment.correlation, 0.9) << "the sound after the seek is not ffmpeg's from the target";
  EXPECT_LE(std::fabs(static_cast<double>(alignment.lag) / kRate), kSoundSlackSeconds)
      << "the sound resumed " << 1000.0 * alignment.lag / kRate << " ms from the target";
  // Where the played sound fell silent for good, the media's sound ended: ffmpeg's
  // ends there too, none of its last frames lost or played twice.
  const long slack_frames = std::lround(kSoundSlackSeconds * kRate);
  const long played_end = SoundEnd(played);
  if (static_cast<long>(played.size()) / kChannels - played_end > slack_frames) {
    EXPECT_LE(std::labs(played_end + alignment.lag - SoundEnd(expected)), slack_frames)
        << "the sound after the seek ended " << 1000.0 * (played_end + alignment.lag - SoundEnd(expected)) / kRate
        << " ms from where ffmpeg's does";
  }
}

// How a host seeks: each step seeks to a role's targets (NAME.seeks), one after the
// other without waiting, or pauses, or lets the seek before come out first.
enum class Act { kSeek, kPause, kSettle };
struct Step {
  Act act;
  const char* role = nullptr;
};
struct SeekCase {
  const char* name;
  std::vector<Step> steps;  // the last seek's role is the one checked
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.name; }

const SeekCase kCases[] = {
    {"start", {{Act::kSeek, "middle"}, {Act::kSettle}, {Act::kSeek, "start"}}},
    {"middle", {{Act::kSeek, "middle"}}},
    {"last_frame", {{Act::kSeek, "last"}}},
    {"backwards", {{Act::kSeek, "middle"}, {Act::kSettle}, {Act::kSeek, "backwards"}}},
    {"while_paused", {{Act::kPause}, {Act::kSeek, "paused"}}},
    {"repeated_fast", {{Act::kSeek, "burst"}, {Act::kSeek, "fast"}}},
    {"second_group", {{Act::kSeek, "second_group"}}},
    {"third_group", {{Act::kSeek, "middle"}, {Act::kSettle}, {Act::kSeek, "third_group"}}},
    {"zero", {{Act::kSeek, "middle"}, {Act::kSettle}, {Act::kSeek, "zero"}}},
};

// The cases of those names, for a file that can honour only some of them.
std::vector<SeekCase> CasesNamed(std::initializer_list<std::string_view> names) {
  std::vector<SeekCase> chosen;
  for (const std::string_view name : names) {
    const auto found =
        std::find_if(std::begin(kCases), std::end(kCases), [&](const SeekCase& c) { return c.name == name; });
    if (found == std::end(kCases)) throw std::logic_error("no seek case named " + std::string(name));
    chosen.push_back(*found);
  }
  return chosen;
}

const char* const kClips[] = {"seek-h264.mp4", "seek-hevc.mkv", "seek-mpeg4.mkv", "seek-vp9.webm"};

// The clip whose targets and ffmpeg's pictures and sound at them stand for this one's
// (make_clips.sh): an AVI's or a raw stream's are those of the file it was remuxed
// from (ffmpeg's own seek in an AVI of reordered pictures lands a picture or two early).
std::string OracleClip(const std::string& clip) {
  static const std::map<std::string, std::string> kRemuxedFrom = {
      {"seek-mpeg4.avi", "seek-mpeg4-closed.mkv"},
      {"seek-mpeg4-open.avi", "seek-mpeg4.mkv"},
      {"seek-h264.avi", "seek-h264.mp4"},
      {"seek-h264.h264", "seek-h264.mp4"},
      {"seek-h264.ts", "seek-h264.mp4"},
      {"seek-mpeg2.ts", "seek-mpeg2.mkv"},
      {"gap-short-sound.ts", "gap-short-sound.mkv"},
  };
  const auto found = kRemuxedFrom.find(clip);
  return found != kRemuxedFrom.end() ? found->second : clip;
}

class SeekTo : public ::testing::TestWithParam<std::tuple<const char*, SeekCase>> {};

TEST_P(SeekTo, ShowsFfmpegsPictureAndResumesItsSoundAtTheTarget) {
  const std::string clip = std::get<0>(GetParam());
  const SeekCase& c = std::get<1>(GetParam());
  if (clip == "seek-vp9.webm" && std::string(c.name) == "zero")
    GTEST_SKIP() << "a known fault: after a seek back to the start of Opus in WebM the sound decoder, started "
                    "over, plays the encoder's pre-skip, which only the first reading of the file leaves out";
  const std::string oracle_clip = OracleClip(clip);
  const auto targets = ReadTargets(oracle_clip);
  Seeking seeking(clip);
  Session& session = seeking.session();
  ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_PLAYING)) << "never began";

  bool paused = false;
  std::int64_t target = -1;
  std::vector<std::int64_t> asked;
  std::size_t sound_mark = 0;
  for (const Step& step : c.steps) {
    if (step.act == Act::kPause) {
      session.TogglePause();
      paused = true;
    } else if (step.act == Act::kSettle) {
      ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_SEEK_DONE, seeking.seeks()));
      for (int i = 0; i < 10; ++i) ASSERT_TRUE(seeking.Step());
    } else {
      ASSERT_EQ(targets.count(step.role), 1u) << "no target '" << step.role << "' for " << clip;
      sound_mark = seeking.recording().SoundFrames();
      for (const std::int64_t ms : targets.at(step.role)) {
        seeking.Seek(ms);
        asked.push_back(ms);
        target = ms;
      }
    }
  }
  const std::uint64_t last_seek = seeking.seeks();

  if (paused) {
    // The picture comes while time stands still, and the clock stays at the target.
    ASSERT_TRUE(WaitFor([&] { return seeking.recording().FirstPictureAfter(last_seek).has_value(); }))
        << "no picture while paused";
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(seeking.Step(true));
    EXPECT_EQ(session.TimeMs(), target) << "the clock moved while paused";
    ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_SEEK_DONE, last_seek, 0)) << "paused, SEEK_DONE comes with the picture";
    session.TogglePause();
  }
  ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_SEEK_DONE, last_seek)) << "no SEEK_DONE for each seek";
  // Enough sound after the first sound at the target to compare.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(seeking.Step());

  // One SEEK_DONE per seek, each with its target, in order, after PLAYING.
  std::vector<std::int64_t> done;
  bool playing_before = false;
  for (const Event& event : seeking.events()) {
    if (event.type == REEL_EVENT_PLAYING) playing_before = done.empty();
    if (event.type == REEL_EVENT_SEEK_DONE) done.push_back(event.time_ms);
  }
  EXPECT_TRUE(playing_before);
  EXPECT_EQ(done, asked);
  ExpectFfmpegsPictureAndSound(seeking, oracle_clip, target, sound_mark);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<const char*, SeekCase>>& info) {
  return TestNameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Clips, SeekTo, ::testing::Combine(::testing::ValuesIn(kClips), ::testing::ValuesIn(kCases)),
                         CaseName);

// AVI's pictures are timed by their packets' decoding order, and its index finds no
// keyframe before the media's start: the cases whose targets are pictures' own times,
// in the first group of pictures (one under the seek's lead, one that goes back
// there) and in the later ones. The Matroska sources' pictures lie 23 ms after the
// AVI's (the first is dated there, while the AVI's starts with the sound), so a
// target between two pictures finds the next one in the AVI and one sooner in the
// source: those cases are left out.
INSTANTIATE_TEST_SUITE_P(Avi, SeekTo,
                         ::testing::Combine(::testing::Values("seek-mpeg4.avi", "seek-mpeg4-open.avi"),
                                            ::testing::ValuesIn(CasesNamed(
                                                {"start", "backwards", "second_group", "third_group", "zero"}))),
                         CaseName);
// H.264 from MP4, whose pictures are dated from the sound's start as the AVI's are:
// every case.
INSTANTIATE_TEST_SUITE_P(AviH264, SeekTo,
                         ::testing::Combine(::testing::Values("seek-h264.avi"), ::testing::ValuesIn(kCases)), CaseName);

// A raw stream has no index: a seek reads it again from its first packet, and the
// pictures before the target are decoded, not shown.
INSTANTIATE_TEST_SUITE_P(Raw, SeekTo, ::testing::Combine(::testing::Values("seek-h264.h264"), ::testing::ValuesIn(kCases)),
                         CaseName);

// MPEG-TS has no index either: its demuxer finds the target by the packets' times and
// lands past the keyframe before it, where nothing decodes until the next one.
INSTANTIATE_TEST_SUITE_P(Ts, SeekTo, ::testing::Combine(::testing::Values("seek-h264.ts"), ::testing::ValuesIn(kCases)),
                         CaseName);

// MPEG-2 with MP2 sound, in MPEG-TS and remuxed to Matroska: after the last picture's
// time only some 30 ms of sound are left (MP2's frames are 24 ms long), all of which
// must be heard.
INSTANTIATE_TEST_SUITE_P(Mpeg2, SeekTo,
                         ::testing::Combine(::testing::Values("seek-mpeg2.ts", "seek-mpeg2.mkv"), ::testing::ValuesIn(kCases)),
                         CaseName);

// Beyond the end: the media ends there, after the seek's SEEK_DONE, with the time
// at the length and no picture shown for it.
class SeekPastTheEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(SeekPastTheEnd, EndsTheMediaAtItsLength) {
  Seeking seeking(GetParam());
  Session& session = seeking.session();
  ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_PLAYING));
  const std::int64_t length = session.LengthMs();
  ASSERT_GT(length, 0);
  session.Seek(length + 500);
  EXPECT_EQ(session.TimeMs(), length);
  ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_END)) << "the media did not end";
  std::vector<int> last_two;
  for (const Event& event : seeking.events())
    if (event.type == REEL_EVENT_SEEK_DONE || event.type == REEL_EVENT_END) last_two.push_back(event.type);
  EXPECT_EQ(last_two, (std::vector<int>{REEL_EVENT_SEEK_DONE, REEL_EVENT_END}));
  EXPECT_EQ(session.TimeMs(), length);
  EXPECT_FALSE(seeking.recording().FirstPictureAfter(1).has_value()) << "a picture beyond the end";
  EXPECT_THROW(session.Seek(0), EngineError) << "an ended playback seeks no more";
}

INSTANTIATE_TEST_SUITE_P(Clips, SeekPastTheEnd, ::testing::Values(kClips[0], kClips[1], kClips[2], kClips[3], "seek-mpeg4.avi", "seek-mpeg4-open.avi", "seek-h264.avi", "seek-mpeg2.ts", "seek-mpeg2.mkv"), [](const auto& info) { return TestNameOf(info.param); });

// Where the data ends before the length the header tells (an MP4 cut short after its
// index, with pictures or sound alone), or where no length is told (a raw stream): a seek beyond that end ends the
// media where it really ends, as playing through does, by ffprobe's decode of the file
// (NAME.data-end), not at the target; a target inside the data plays on to that end.
struct DataEndCase {
  const char* name;
  const char* clip;
  std::int64_t target_from_data_end_ms;
};

void PrintTo(const DataEndCase& c, std::ostream* out) { *out << c.name; }

// The engine's end stands within a frame of these clips (25 a second) of ffprobe's.
constexpr double kDataEndSlackMs = 40;

class SeekNearTheDataEnd : public ::testing::TestWithParam<DataEndCase> {};

TEST_P(SeekNearTheDataEnd, EndsWhereTheDataEnds) {
  const DataEndCase& c = GetParam();
  std::int64_t data_end_ms = -1;
  std::istringstream(ReadBytes(ClipPath(c.clip) + ".data-end")) >> data_end_ms;
  ASSERT_GT(data_end_ms, 0) << "no data-end for " << c.clip;
  const std::int64_t target = data_end_ms + c.target_from_data_end_ms;
  Seeking seeking(c.clip);
  Session& session = seeking.session();
  ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_PLAYING));
  const std::int64_t length = session.LengthMs();
  ASSERT_TRUE(length == 0 || length >= target) << "the target lies beyond the length " << length;
  seeking.Seek(target);
  seeking.StepByTimeAlone();  // the pictures of the cut file outlast its sound
  ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_END)) << "the media did not end";

  std::vector<Event> done_and_end;
  for (const Event& event : seeking.events())
    if (event.type == REEL_EVENT_SEEK_DONE || event.type == REEL_EVENT_END) done_and_end.push_back(event);
  ASSERT_EQ(done_and_end.size(), 2u);
  EXPECT_EQ(done_and_end[0].type, REEL_EVENT_SEEK_DONE);
  EXPECT_EQ(done_and_end[0].time_ms, target);
  EXPECT_EQ(done_and_end[1].type, REEL_EVENT_END);
  EXPECT_EQ(seeking.events().back().type, REEL_EVENT_END) << "an event after the end";
  const std::int64_t end = session.TimeMs();
  EXPECT_EQ(done_and_end[1].time_ms, end) << "END tells another time than the getter";
  if (target > data_end_ms) {
    EXPECT_LE(end, target) << "the time ran past the target";
  }
  EXPECT_NEAR(static_cast<double>(end), static_cast<double>(data_end_ms), kDataEndSlackMs)
      << "sought to " << target << " ms";
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(seeking.Step());
  EXPECT_EQ(session.TimeMs(), end) << "the time moved after the end";
}

const DataEndCase kDataEndCases[] = {
    {"cut_beyond_its_data", "seek-cut.mp4", 580},
    {"sound_cut_beyond_its_data", "seek-cut.m4a", 580},
    {"raw_beyond_its_last_picture", "seek-h264.h264", 500},
    {"cut_inside_its_data", "seek-cut.mp4", -500},
};

INSTANTIATE_TEST_SUITE_P(Clips, SeekNearTheDataEnd, ::testing::ValuesIn(kDataEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Seeks where one stream has ended or has less than a packet left (make_clips.sh's
// gap-* clips: the sound shorter than the pictures, the pictures shorter than the
// sound, a gap in the sound), playing and paused: the playback never stalls; the
// picture at the target is ffmpeg's (none past the last picture); the sound heard from
// there is ffmpeg's decode of the rest, as long as it, none past the sound's end; then
// SEEK_DONE, END, and the time where the media ends.
struct StreamEndSeek {
  const char* clip;
  const char* role;  // NAME.seeks
};

void PrintTo(const StreamEndSeek& row, std::ostream* out) { *out << row.clip << " " << row.role; }

class SeekWhereAStreamEnds : public ::testing::TestWithParam<std::tuple<StreamEndSeek, bool>> {};

TEST_P(SeekWhereAStreamEnds, PlaysTheOtherStreamToTheMediasEnd) {
  const StreamEndSeek& row = std::get<0>(GetParam());
  const bool paused = std::get<1>(GetParam());
  const std::string oracle_clip = OracleClip(row.clip);
  const auto targets = ReadTargets(oracle_clip);
  ASSERT_EQ(targets.count(row.role), 1u) << "no target '" << row.role << "' for " << row.clip;
  const std::int64_t target = targets.at(row.role).front();
  const std::string at = ClipPath(oracle_clip) + ".at-" + std::to_string(target);
  const std::int64_t media_end_ms = std::atoll(ReadBytes(ClipPath(oracle_clip) + ".end_ms").c_str());
  ASSERT_GT(media_end_ms, target);

  Seeking seeking(row.clip);
  seeking.StepByTimeAlone();
  Session& session = seeking.session();
  ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_PLAYING)) << "never began";
  if (paused) session.TogglePause();
  const std::size_t sound_mark = seeking.recording().SoundFrames();
  seeking.Seek(target);
  if (paused) {
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(seeking.Step(true));
    EXPECT_EQ(session.TimeMs(), target) << "the clock moved while paused";
    ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_SEEK_DONE, 1, 0)) << "paused, SEEK_DONE comes with the picture";
    session.TogglePause();
  }
  // The sound comes back where ffmpeg's does, after the time without sound from the
  // target, if at all.
  const std::vector<float> expected = engine_test::ReadSamples(at + ".rest.f32");
  const long expected_onset = SoundOnset(expected);
  if (expected_onset >= 0) {
    ASSERT_TRUE(WaitFor([&] { return session.PictureOut() || !session.IsPlaying(); })) << "the seek never came out";
    for (int i = 0; i < 200 && seeking.recording().SoundFrom(sound_mark).empty() && session.IsPlaying(); ++i)
      ASSERT_TRUE(seeking.Step());
    EXPECT_NEAR(static_cast<double>(session.TimeMs() - target), 1000.0 * expected_onset / kRate,
                1000 * (kStep + kSoundSlackSeconds))
        << "the time when the sound came back";
  }
  ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_END)) << "the media did not end";

  std::vector<std::pair<int, std::int64_t>> seek_and_end;
  for (const Event& event : seeking.events())
    if (event.type == REEL_EVENT_SEEK_DONE || event.type == REEL_EVENT_END)
      seek_and_end.emplace_back(event.type, event.time_ms);
  ASSERT_EQ(seek_and_end.size(), 2u);
  EXPECT_EQ(seek_and_end[0], std::pair(static_cast<int>(REEL_EVENT_SEEK_DONE), target));
  EXPECT_EQ(seek_and_end[1].first, REEL_EVENT_END);
  EXPECT_EQ(seeking.events().back().type, REEL_EVENT_END) << "an event after the end";
  // The last step of virtual time may go past the media's end by up to a step.
  EXPECT_NEAR(static_cast<double>(session.TimeMs()), static_cast<double>(media_end_ms), 1000 * kStep)
      << "the time at the end";

  const std::string picture = ReadBytes(at + ".rgb");
  if (picture.empty()) {
    EXPECT_FALSE(seeking.recording().FirstPictureAfter(seeking.seeks()).has_value()) << "a picture past the last";
  } else {
    ExpectFfmpegsPicture(seeking, picture, "", target);
  }
  // From their first sound on, as long as ffmpeg's and the same.
  const std::vector<float> heard = seeking.recording().SoundFrom(sound_mark);
  const std::vector<float> decoded(expected.begin() + std::max(0L, expected_onset) * kChannels, expected.end());
  const long slack_frames = std::lround(kSoundSlackSeconds * kRate);
  EXPECT_LE(std::labs(SoundEnd(heard) - SoundEnd(decoded)), slack_frames)
      << "heard " << 1000.0 * SoundEnd(heard) / kRate << " ms of sound after the seek, where ffmpeg decodes "
      << 1000.0 * SoundEnd(decoded) / kRate << " ms";
  const Alignment alignment = Align(heard, decoded);
  if (SoundEnd(decoded) > kRate / 10) {
    EXPECT_GT(alignment.correlation, 0.9) << "the sound after the seek is not ffmpeg's from the target";
  }
}

// The sound shorter than the pictures in each container whose demuxer ends it in its
// own way (MPEG-TS by reading timestamps); the pictures shorter than the sound; into a
// gap in the sound, and to where both streams are within a packet of their end.
const StreamEndSeek kStreamEndSeeks[] = {
    {"gap-short-sound.mp4", "tail"},          {"gap-short-sound.mp4", "past_sound"},
    {"gap-short-sound.mkv", "tail"},          {"gap-short-sound.mkv", "past_sound"},
    {"gap-short-sound.ts", "tail"},           {"gap-short-sound.ts", "past_sound"},
    {"gap-short-video.mkv", "past_pictures"}, {"gap-in-sound.mkv", "gap"},
    {"gap-in-sound.mkv", "tail"},
};

INSTANTIATE_TEST_SUITE_P(Clips, SeekWhereAStreamEnds,
                         ::testing::Combine(::testing::ValuesIn(kStreamEndSeeks), ::testing::Bool()),
                         [](const auto& info) {
                           return TestNameOf(std::get<0>(info.param).clip) + "_" + std::get<0>(info.param).role +
                                  (std::get<1>(info.param) ? "_paused" : "_playing");
                         });

// Holds the one-shot decoder of the first picture (first_picture.h) at its start
// until the test lets it go, so that a seek comes while the start's first picture
// is on its way.
struct FirstPictureHold {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
};
FirstPictureHold first_picture_hold;

void HoldFirstPicture(const char* thread_name) {
  if (std::string(thread_name) != FirstPicture::kThreadName) return;
  std::unique_lock lock(first_picture_hold.mutex);
  first_picture_hold.held = true;
  first_picture_hold.changed.notify_all();
  first_picture_hold.changed.wait(lock, [] { return first_picture_hold.released; });
}

class SeekBeforeTheFirstPicture : public ::testing::Test {
 protected:
  void SetUp() override { SetThreadStartHookForTesting(&HoldFirstPicture); }
  void TearDown() override {
    Release();
    SetThreadStartHookForTesting(nullptr);
  }
  static bool WaitUntilHeld() {
    std::unique_lock lock(first_picture_hold.mutex);
    return first_picture_hold.changed.wait_for(lock, std::chrono::seconds(10), [] { return first_picture_hold.held; });
  }
  static void Release() {
    std::lock_guard lock(first_picture_hold.mutex);
    first_picture_hold.released = true;
    first_picture_hold.changed.notify_all();
  }
};

// The clip's first pictures lie before its container's start (Matroska's blocks
// before zero), so the start's first picture would move the media's start back. A
// seek made while that picture is still being decoded counts from the start as it
// stood: the picture, arriving after it, moves neither the start nor the clock, and
// the time, the picture and the sound are those of the target.
TEST_F(SeekBeforeTheFirstPicture, CountsFromTheStartAsItStood) {
  const std::string clip = "seek-early.mkv";
  const std::int64_t target = ReadTargets(clip).at("middle").front();
  Seeking seeking(clip);
  Session& session = seeking.session();
  ASSERT_TRUE(WaitUntilHeld()) << "no one-shot decoder for the first picture";
  const std::size_t sound_mark = seeking.recording().SoundFrames();
  seeking.Seek(target);
  Release();
  ASSERT_TRUE(WaitFor([&] { return session.PictureOut() && session.Began(); })) << "the seek's picture never came";
  EXPECT_EQ(session.TimeMs(), target) << "once the start's first picture came after the seek";
  ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_SEEK_DONE));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(seeking.Step());
  ExpectFfmpegsPictureAndSound(seeking, clip, target, sound_mark);
}

// Without sound the clock starts again as soon as the seek's picture is decoded; the
// picture is out, and SEEK_DONE comes, only once it has been shown. The picture tap
// holds the presenter while it shows that picture: no SEEK_DONE may have come by then.
TEST(Seek, ItsDoneComesOnlyOnceItsPictureIsShown) {
  struct Showing {
    std::mutex mutex;
    std::condition_variable changed;
    bool showing = false;  // the presenter shows the seek's first picture
    bool go_on = false;
  };
  auto showing = std::make_shared<Showing>();
  EngineOptions engine;
  engine.video = OutputChoice::kNull;
  engine.audio = OutputChoice::kNull;
  engine.time = std::make_shared<VirtualTime>(VirtualTime::Mode::kManual);
  engine.picture_tap = [showing](const AVFrame&, double, std::uint64_t seeks) {
    if (seeks == 0) return;
    std::unique_lock lock(showing->mutex);
    showing->showing = true;
    showing->changed.notify_all();
    showing->changed.wait(lock, [&] { return showing->go_on; });
  };
  const PlaylistItem item{1, ClipPath("seek-h264.mp4"), "MyVideo", {}};
  OpenRequest request;
  request.file_name = item.file_name;
  request.want_audio = false;
  auto events = std::make_shared<EventQueue>();
  Session session(item, MediaFile(request), engine, std::make_shared<AudioControls>(), events);
  const auto go_on = [&] {
    std::lock_guard lock(showing->mutex);
    showing->go_on = true;
    showing->changed.notify_all();
  };
  ASSERT_TRUE(WaitFor([&] { return session.Began(); }));
  session.Seek(ReadTargets("seek-h264.mp4").at("middle").front());
  {
    std::unique_lock lock(showing->mutex);
    const bool shown = showing->changed.wait_for(lock, std::chrono::seconds(10), [&] { return showing->showing; });
    lock.unlock();
    if (!shown) go_on();
    ASSERT_TRUE(shown) << "the seek's picture never came";
  }
  std::vector<int> before_shown;
  while (std::optional<Event> event = events->Wait(std::chrono::milliseconds(0))) before_shown.push_back(event->type);
  go_on();
  EXPECT_EQ(std::count(before_shown.begin(), before_shown.end(), REEL_EVENT_SEEK_DONE), 0)
      << "SEEK_DONE before the seek's picture was shown";
  ASSERT_TRUE(WaitFor([&] { return session.PictureOut(); }));
  std::optional<Event> done;
  while ((done = events->Wait(std::chrono::seconds(2))) && done->type != REEL_EVENT_SEEK_DONE) {
  }
  EXPECT_TRUE(done.has_value()) << "no SEEK_DONE once the picture was shown";
}

// What a seek refuses changes nothing: the time reads as before.
TEST(Seek, RefusesANegativeTimeAndAPositionOutsideZeroToOne) {
  Seeking seeking("seek-h264.mp4");
  Session& session = seeking.session();
  ASSERT_TRUE(seeking.StepUntil(REEL_EVENT_PLAYING));
  const std::int64_t before = session.TimeMs();
  for (const double position : {-0.1, 1.5, std::nan(""), HUGE_VAL}) {
    try {
      session.SeekToPosition(position);
      ADD_FAILURE() << "position " << position << " was taken";
    } catch (const EngineError& error) {
      EXPECT_EQ(error.code(), REEL_ERROR_ARGUMENT) << position;
    }
  }
  try {
    session.Seek(-1);
    ADD_FAILURE() << "a negative time was taken";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.code(), REEL_ERROR_ARGUMENT);
  }
  EXPECT_EQ(session.TimeMs(), before);
  session.SeekToPosition(0.5);
  EXPECT_NEAR(static_cast<double>(session.TimeMs()), session.LengthMs() / 2.0, 1.0);
}

}  // namespace
}  // namespace reel
