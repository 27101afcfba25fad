// Which layout an output is asked for, and the gain's ramp: the choices reel.h
// documents, against layouts named by FFmpeg's own masks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/audio_gain.h"
#include "audio/audio_layout.h"
#include "audio/audio_output.h"

namespace reel {
namespace {

TEST(OutputCountsFor, AsksForTheLayoutThatHoldsTheStreamsSpeakers) {
  const std::vector<int> any = AskableCounts();
  const std::vector<int> pulse = {2, 6};
  const struct {
    const char* layout;
    const std::vector<int>& offered;
    int first;
  } cases[] = {
      {"mono", any, 2},  // as stereo: a mono header may turn stereo
      {"stereo", any, 2},
      {"2.1", any, 3},
      {"3.0", any, 6},   // 5.1 is the first of SDL's layouts with a centre
      {"quad", any, 4},  // SDL's four channels are quad, not FFmpeg's 4.0
      {"4.0", any, 7},   // 6.1 holds its back centre
      {"5.0", any, 6},
      {"5.1(side)", any, 7},
      {"6.1", any, 7},
      {"7.1", any, 8},
      {"5.0", pulse, 6},
      {"6.1", pulse, 6},
      {"quad", pulse, 6},
      {"2.1", pulse, 6},
  };
  for (const auto& c : cases) {
    AVChannelLayout layout{};
    ASSERT_EQ(av_channel_layout_from_string(&layout, c.layout), 0) << c.layout;
    const std::vector<int> counts = OutputCountsFor(StreamSpeakers(layout), c.offered);
    ASSERT_FALSE(counts.empty()) << c.layout;
    EXPECT_EQ(counts.front(), c.first) << c.layout;
    EXPECT_EQ(counts.size(), c.offered.size()) << "every count offered is tried, " << c.layout;
    av_channel_layout_uninit(&layout);
  }
}

TEST(OutputCountsFor, ARefusedLayoutFallsBackToTheNextThatHoldsMost) {
  AVChannelLayout layout{};
  ASSERT_EQ(av_channel_layout_from_string(&layout, "6.1"), 0);
  // A device that refuses 7 channels (PulseAudio does) gets 7.1, then 5.1, then 2.1
  // before 4.1 (as many of its speakers, fewer channels), ...
  const std::vector<int> counts = OutputCountsFor(StreamSpeakers(layout), {2, 3, 4, 5, 6, 8});
  EXPECT_EQ(counts, (std::vector<int>{8, 6, 3, 5, 2, 4}));
}

TEST(StreamSpeakers, UnnamedChannelsAreFfmpegsUsualLayoutUpToEight) {
  for (int channels = 1; channels <= 64; ++channels) {
    AVChannelLayout unnamed{};
    unnamed.order = AV_CHANNEL_ORDER_UNSPEC;
    unnamed.nb_channels = channels;
    AVChannelLayout usual{};
    av_channel_layout_default(&usual, channels);
    const std::uint64_t expected = channels <= 8 ? usual.u.mask : 0;
    EXPECT_EQ(StreamSpeakers(unnamed), expected) << channels;
    av_channel_layout_uninit(&usual);
  }
}

TEST(OutputSpeakers, SdlsDocumentedOrderForEachCount) {
  const char* documented[] = {"FC", "FL+FR", "FL+FR+LFE", "FL+FR+BL+BR", "FL+FR+LFE+BL+BR", "FL+FR+FC+LFE+BL+BR",
                              "FL+FR+FC+LFE+BC+SL+SR", "FL+FR+FC+LFE+BL+BR+SL+SR"};
  for (int channels = 1; channels <= kMaxOutputChannels; ++channels) {
    AVChannelLayout layout{};
    ASSERT_EQ(av_channel_layout_from_string(&layout, documented[channels - 1]), 0);
    EXPECT_EQ(OutputSpeakers(channels), layout.u.mask) << channels;
    av_channel_layout_uninit(&layout);
  }
  EXPECT_EQ(OutputSpeakers(0), 0u);
  EXPECT_EQ(OutputSpeakers(9), 0u);
}

// A step of gain is spread over kGainRampSeconds: no frame's gain differs from the
// last one's by more than full scale over that time, and the target is reached.
TEST(GainRamp, ReachesEachTargetInAStraightLine) {
  constexpr int kRate = 48000;
  constexpr int kChannels = 2;
  const auto ramp_frames = static_cast<std::size_t>(kGainRampSeconds * kRate);
  GainRamp ramp;
  const struct {
    float target;
    std::size_t frames_to_reach;
  } steps[] = {{1.0f, 0}, {0.0f, ramp_frames}, {2.0f, 2 * ramp_frames}, {0.5f, 3 * ramp_frames / 2}};
  for (const auto& step : steps) {
    const std::size_t frames = 4 * ramp_frames;
    std::vector<float> block(frames * kChannels, 0.25f);  // gain 2 stays below full scale
    ramp.Apply(block.data(), frames, kChannels, kRate, step.target);
    const auto reached = static_cast<std::size_t>(
        std::find_if(block.begin(), block.end(), [&](float v) { return std::fabs(v - 0.25f * step.target) < 1e-6f; }) -
        block.begin()) / kChannels;
    EXPECT_NEAR(static_cast<double>(reached), static_cast<double>(step.frames_to_reach), 2.0) << step.target;
    for (std::size_t i = kChannels; i < block.size(); ++i)
      ASSERT_LE(std::fabs(block[i] - block[i - kChannels]), 0.25f / ramp_frames * 1.01f) << step.target << " at " << i;
    EXPECT_FLOAT_EQ(block.back(), 0.25f * step.target);
  }
}

TEST(GainRamp, TheFirstBlockStartsAtItsTarget) {
  GainRamp ramp;
  std::vector<float> block(8, 0.5f);
  ramp.Apply(block.data(), 4, 2, 48000, 0.0f);
  EXPECT_EQ(block, std::vector<float>(8, 0.0f));
}

// A device that cannot be opened at all leaves a null output that says why.
TEST(NullAudioOutput, StandingInForADeviceSaysWhy) {
  EXPECT_EQ(MakeNullAudioOutput(AudioFormat{2, 48000}, RealTime())->notice(), "");
  const std::string notice = MakeNullAudioOutput(AudioFormat{2, 48000}, RealTime(), "the device refused 6 channels")->notice();
  EXPECT_NE(notice.find("the device refused 6 channels"), std::string::npos) << notice;
  EXPECT_NE(notice.find("not heard"), std::string::npos) << notice;
}

}  // namespace
}  // namespace reel
