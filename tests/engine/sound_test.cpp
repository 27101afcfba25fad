// What the engine plays, as SDL's disk audio driver writes it (the samples handed to
// the device, 32-bit float, in real time), against ffmpeg's own decode of the same
// file (make_clips.sh): the level of each channel, every sample from the first to
// the last, the clock at the end; each channel's tone on its speaker; mute and
// volume changes without a click. And the extreme rates a header may claim.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "system.h"
#include "tone_levels.h"

namespace engine_test {
namespace {

// The SDL device's block, as reel.h documents it: the clock's end is within one.
constexpr int kDeviceBlockFrames = 1024;
// Two channels, as the tones have and as the oracle is decoded.
constexpr int kChannels = 2;

struct Levels {
  double peak_db[kChannels] = {-200, -200};
  long first = -1;  // the first and last frame that is not silence
  long last = -1;
  double SpanMs(int rate) const { return first < 0 ? 0.0 : 1000.0 * static_cast<double>(last - first + 1) / rate; }
};

Levels Measure(const std::vector<float>& samples) {
  Levels levels;
  const long frames = static_cast<long>(samples.size() / kChannels);
  for (long frame = 0; frame < frames; ++frame) {
    for (int channel = 0; channel < kChannels; ++channel) {
      const float value = std::fabs(samples[static_cast<std::size_t>(frame * kChannels + channel)]);
      if (value > 0) levels.peak_db[channel] = std::max(levels.peak_db[channel], 20.0 * std::log10(value));
      if (value > kSilence) {
        if (levels.first < 0) levels.first = frame;
        levels.last = frame;
      }
    }
  }
  return levels;
}

class Sound : public EngineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(REEL_TEST_SOUND_DIR);
    // One file per process: the valgrind run of a tone may play beside its plain run.
    played_ = std::string(REEL_TEST_SOUND_DIR) + "/" + GetParam() + "." + std::to_string(ProcessId()) + ".played.f32";
    std::filesystem::remove(played_);
    SetEnvironment("SDL_AUDIODRIVER", "disk");
    SetEnvironment("SDL_DISKAUDIOFILE", played_.c_str());
    const char* argv[] = {"", "--video=null", "--audio=sdl", nullptr};
    reel_ = libreel_new(3, argv, &exc_);
    ASSERT_NE(reel_, nullptr);
  }
  // A failed case keeps what it played, to be listened to. The file goes once the
  // engine, and with it SDL's device, has let go of it.
  void TearDown() override {
    EngineTest::TearDown();
    if (!HasFailure()) std::filesystem::remove(played_);
  }
  // Waits for the end and closes the device: what it was handed, every sample.
  std::vector<float> PlayedToTheEnd() {
    EXPECT_TRUE(WaitFor([&] { return !Playing(); }, std::chrono::seconds(30))) << "playing never ended";
    libreel_destroy(reel_);
    reel_ = nullptr;
    return ReadSamples(played_);
  }
  std::string played_;
};

TEST_P(Sound, EverySampleComesOutAtTheLevelFfmpegDecodes) {
  const std::string clip = GetParam();
  const ProbedFacts facts = ReadFacts(clip);
  ASSERT_GT(facts.sample_rate, 0);
  ReelInput* input = Play(clip);
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }, std::chrono::seconds(30))) << "playing never ended";
  const std::int64_t time = Time(input);
  const std::int64_t length = libreel_input_get_length(input, &exc_);
  EXPECT_EQ(TakeRaised(), Raised{});
  libreel_destroy(reel_);  // closes the device: the file holds all it was given
  reel_ = nullptr;

  const Levels expected = Measure(ReadSamples(ClipPath(clip) + ".f32"));
  const Levels played = Measure(ReadSamples(played_));
  ASSERT_GE(expected.first, 0) << "ffmpeg decoded no sound";
  ASSERT_GE(played.first, 0) << "nothing was played";
  for (int channel = 0; channel < kChannels; ++channel)
    EXPECT_NEAR(played.peak_db[channel], expected.peak_db[channel], 1.0) << "channel " << channel;
  EXPECT_NEAR(played.SpanMs(facts.sample_rate), expected.SpanMs(facts.sample_rate), 5.0) << "ms from first to last sound";

  // The clock ends with the sound: at the length, or where the sound ends when
  // the header's length overstates it (an MP3's counts its encoder's padding).
  const double decoded_ms = 1000.0 * static_cast<double>(ReadSamples(ClipPath(clip) + ".f32").size() / kChannels) /
                            facts.sample_rate;
  const double end_ms = std::min(static_cast<double>(length), decoded_ms);
  EXPECT_LE(time, length);
  EXPECT_NEAR(static_cast<double>(time), end_ms, 1000.0 * kDeviceBlockFrames / facts.sample_rate)
      << "length " << length << ", decoded " << decoded_ms;
}

std::string ParamName(const ::testing::TestParamInfo<const char*>& info) { return TestNameOf(info.param); }

INSTANTIATE_TEST_SUITE_P(Tones, Sound,
                         ::testing::Values("tone.mp2", "tone.mp3", "tone.m4a", "tone.opus", "tone.flac", "tone-s16.wav",
                                           "channels.mp3", "channels-mono-first.mp3"),
                         ParamName);

// Where a tone counts as heard, and below which it counts as absent.
constexpr double kHeard = 0.01;
constexpr double kAbsent = 0.003;
// How far a heard tone may be from ffmpeg's level: the engine and ffmpeg mix with
// the same library, so only rounding differs.
constexpr double kLevelToleranceDb = 0.5;

double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-9)); }

// The pitch of each channel of a clip of make_clips.sh's channel tones.
std::vector<double> ChannelPitches(int channels, double first, double step) {
  std::vector<double> pitches;
  for (int k = 0; k < channels; ++k) pitches.push_back(first + step * k);
  return pitches;
}

int ReadCount(const std::string& path) {
  std::ifstream file(path);
  int count = 0;
  file >> count;
  return count;
}

// Each speaker carries each channel's tone at ffmpeg's level for that speaker, or
// not at all where ffmpeg has none of it there.
void ExpectSameTones(const ToneAmplitudes& played, const ToneAmplitudes& expected) {
  ASSERT_EQ(played.size(), expected.size());
  for (std::size_t speaker = 0; speaker < expected.size(); ++speaker) {
    for (std::size_t tone = 0; tone < expected[speaker].size(); ++tone) {
      const double want = expected[speaker][tone];
      const double got = played[speaker][tone];
      if (want >= kHeard) {
        EXPECT_NEAR(Db(got), Db(want), kLevelToleranceDb) << "channel " << tone << "'s tone on speaker " << speaker;
      } else if (want < kAbsent) {
        EXPECT_LT(got, kAbsent) << "channel " << tone << "'s tone leaks into speaker " << speaker;
      }
    }
  }
}

// A tone per channel in a layout of each count from 1 to 8, against ffmpeg's
// conversion of the same file to the layout of SDL's documented order that holds
// all its speakers: the one the device is asked for, in which every tone lands on
// its own speaker (mono plays on both front speakers).
using ChannelTones = Sound;

TEST_P(ChannelTones, EachChannelsToneLandsOnItsSpeaker) {
  const std::string clip = GetParam();
  const ProbedFacts facts = ReadFacts(clip);
  const int device_channels = ReadCount(ClipPath(clip) + ".sdl.channels");
  ASSERT_GT(device_channels, 0);
  const std::vector<double> pitches = ChannelPitches(facts.channels, 400, 150);
  Play(clip);
  const std::vector<float> played = PlayedToTheEnd();
  EXPECT_EQ(TakeRaised(), Raised{});
  ASSERT_EQ(played.size() % static_cast<std::size_t>(device_channels), 0u) << "not " << device_channels << " channels";
  const ToneAmplitudes expected =
      MeasureTones(ReadSamples(ClipPath(clip) + ".sdl.f32"), device_channels, facts.sample_rate, pitches);
  const ToneAmplitudes heard = MeasureTones(played, device_channels, facts.sample_rate, pitches);
  ASSERT_FALSE(expected.empty()) << "ffmpeg's conversion is too short";
  ASSERT_FALSE(heard.empty()) << "too little was played";
  ExpectSameTones(heard, expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChannelTones,
                         ::testing::Values("speakers-mono.wav", "speakers-stereo.wav", "speakers-2.1.wav",
                                           "speakers-3.0.wav", "speakers-quad.wav", "speakers-4.0.wav",
                                           "speakers-FL+FR+LFE+BL+BR.wav", "speakers-5.0.wav", "speakers-5.1.wav",
                                           "speakers-6.1.wav", "speakers-7.1.wav"),
                         ParamName);

// Channels that name no speakers, more than FFmpeg has a layout for: as reel.h says,
// mixed to stereo, the even ones to the left and the odd ones to the right, each at
// its level (ffmpeg's decode of the channel) divided by the channels on its side.
using UnnamedChannels = Sound;

TEST_P(UnnamedChannels, EveryChannelIsHeardOnItsSide) {
  const std::string clip = GetParam();
  const ProbedFacts facts = ReadFacts(clip);
  const int channels = facts.channels;
  ASSERT_GT(channels, 8);
  const std::vector<double> pitches = ChannelPitches(channels, 200, 50);
  ReelInput* input = Play(clip);
  const std::int64_t length = libreel_input_get_length(input, &exc_);
  ASSERT_TRUE(WaitFor([&] { return !Playing(); }, std::chrono::seconds(30))) << "playing never ended";
  EXPECT_NEAR(static_cast<double>(Time(input)), static_cast<double>(length), 1000.0 * kDeviceBlockFrames / facts.sample_rate)
      << "the clock ends where the sound does";
  const std::vector<float> played = PlayedToTheEnd();
  const ToneAmplitudes source = MeasureTones(ReadSamples(ClipPath(clip) + ".f32"), channels, facts.sample_rate, pitches);
  const ToneAmplitudes heard = MeasureTones(played, kChannels, facts.sample_rate, pitches);
  ASSERT_FALSE(source.empty());
  ASSERT_FALSE(heard.empty()) << "too little was played";
  for (int k = 0; k < channels; ++k) {
    const auto side = static_cast<std::size_t>(k % 2);
    const int sharing = side == 0 ? (channels + 1) / 2 : channels / 2;
    const double expected = source[static_cast<std::size_t>(k)][static_cast<std::size_t>(k)] / sharing;
    ASSERT_GE(expected, kAbsent) << "channel " << k << " of ffmpeg's decode";
    EXPECT_NEAR(Db(heard[side][static_cast<std::size_t>(k)]), Db(expected), kLevelToleranceDb) << "channel " << k;
    EXPECT_LT(heard[1 - side][static_cast<std::size_t>(k)], expected / 10) << "channel " << k << " on the other side";
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, UnnamedChannels,
                         ::testing::Values("unnamed-17.wav", "unnamed-32.wav", "unnamed-64.wav"), ParamName);

// The longest run of silent frames between the first sound and the last.
long LongestSilenceInside(const std::vector<float>& samples, int channels) {
  const long frames = static_cast<long>(samples.size()) / channels;
  long longest = 0;
  long run = 0;
  bool sounded = false;
  for (long frame = 0; frame < frames; ++frame) {
    bool silent = true;
    for (int channel = 0; channel < channels; ++channel)
      silent = silent && std::fabs(samples[static_cast<std::size_t>(frame * channels + channel)]) < kSilence;
    if (!silent) {
      if (sounded) longest = std::max(longest, run);
      sounded = true;
      run = 0;
    } else {
      ++run;
    }
  }
  return longest;
}

// Mute, unmute and volume changes while a tone plays: the largest step from one
// sample to the next stays near the tone's own (ffmpeg's decode), where a hard cut
// at full level is many times larger, and the mute was heard as silence.
using GainChanges = Sound;

TEST_P(GainChanges, RampWithoutAClick) {
  const std::string clip = GetParam();
  const ProbedFacts facts = ReadFacts(clip);
  ReelInput* input = Play(clip);
  const struct {
    std::int64_t at_ms;
    void (*change)(ReelInstance*, ReelException*);
  } changes[] = {
      {200, [](ReelInstance* reel, ReelException* exc) { libreel_audio_set_mute(reel, -1, exc); }},
      {700, [](ReelInstance* reel, ReelException* exc) { libreel_audio_set_mute(reel, 0, exc); }},
      {900, [](ReelInstance* reel, ReelException* exc) { libreel_audio_set_volume(reel, 25, exc); }},
      {1100, [](ReelInstance* reel, ReelException* exc) { libreel_audio_set_volume(reel, 100, exc); }},
  };
  for (const auto& change : changes) {
    ASSERT_TRUE(WaitFor([&] { return Time(input) >= change.at_ms; })) << change.at_ms;
    change.change(reel_, &exc_);
  }
  EXPECT_EQ(TakeRaised(), Raised{});
  const std::vector<float> played = PlayedToTheEnd();
  const std::vector<float> decoded = ReadSamples(ClipPath(clip) + ".f32");
  // A ramp adds a small slope to the tone's own; a cut at its peak would be a step
  // of 0.5 (sixteen times the 440 Hz tone's own at 44.1 kHz).
  for (int channel = 0; channel < kChannels; ++channel)
    EXPECT_LE(LargestStep(played, kChannels, channel), 1.25 * LargestStep(decoded, kChannels, channel))
        << "channel " << channel;
  EXPECT_GE(LongestSilenceInside(played, kChannels), facts.sample_rate / 10) << "no muted stretch";
}

INSTANTIATE_TEST_SUITE_P(Tone, GainChanges, ::testing::Values("tone.flac"), ParamName);

// The extremes of what the engine takes from a header play like any other file.
TEST_F(EngineTest, TheFastestAndASlowRatePlayToTheirEnd) {
  for (const char* clip : {"fastest-rate.wav", "slowest-rate.wav"}) {
    ReelInput* input = Play(clip);
    EXPECT_TRUE(WaitFor([&] { return !Playing(); })) << clip << " never ended";
    EXPECT_EQ(Time(input), libreel_input_get_length(input, &exc_)) << clip;
    EXPECT_EQ(TakeRaised(), Raised{}) << clip;
  }
}

}  // namespace
}  // namespace engine_test
