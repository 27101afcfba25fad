// What the engine plays, as SDL's disk audio driver writes it (the samples handed to
// the device, 32-bit float, in real time), against ffmpeg's own decode of the same
// file (make_clips.sh): the level of each channel, every sample from the first to
// the last, the clock at the end. And the extreme rates a header may claim.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "system.h"

namespace engine_test {
namespace {

// The SDL device's block, as reel.h documents it: the clock's end is within one.
constexpr int kDeviceBlockFrames = 1024;
// Two channels, as the tones have and as the oracle is decoded.
constexpr int kChannels = 2;
// Below this a sample counts as silence; the tones are far louder.
constexpr float kSilence = 1e-3f;

std::vector<float> ReadSamples(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<float> samples;
  float sample = 0;
  while (file.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  return samples;
}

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

INSTANTIATE_TEST_SUITE_P(Tones, Sound,
                         ::testing::Values("tone.mp2", "tone.mp3", "tone.m4a", "tone.opus", "tone.flac", "tone-s16.wav",
                                           "channels.mp3", "channels-mono-first.mp3"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '.' || c == '-') c = '_';
                           return name;
                         });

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
