// What an audio output does with each block: gain, silence where the buffer ran
// short, the clock anchor, the one drained report.
#include <gtest/gtest.h>

#include <vector>

#include "audio_gain.h"
#include "audio_output.h"

namespace reel {
namespace {

TEST(ApplyGain, MuteVolumeAndClipping) {
  const struct {
    const char* what;
    float gain;
    std::vector<float> in;
    std::vector<float> out;
  } cases[] = {
      {"unity", 1.0f, {0.5f, -0.25f}, {0.5f, -0.25f}},
      {"muted", 0.0f, {0.5f, -0.25f}, {0.0f, 0.0f}},
      {"half", 0.5f, {0.5f, -0.25f}, {0.25f, -0.125f}},
      {"double, clipped at full scale", 2.0f, {0.25f, 0.75f, -0.75f}, {0.5f, 1.0f, -1.0f}},
  };
  for (const auto& c : cases) {
    std::vector<float> samples = c.in;
    ApplyGain(samples.data(), samples.size(), c.gain);
    EXPECT_EQ(samples, c.out) << c.what;
  }
}

TEST(AudioControls, GainFollowsMuteAndVolume) {
  AudioControls controls;
  EXPECT_EQ(controls.Gain(), 1.0f);
  controls.volume = 150;
  EXPECT_EQ(controls.Gain(), 1.5f);
  controls.muted = true;
  EXPECT_EQ(controls.Gain(), 0.0f);
  controls.muted = false;
  controls.volume = 0;
  EXPECT_EQ(controls.Gain(), 0.0f);
}

class PullBlockTest : public ::testing::Test {
 protected:
  double wall_ = 0.0;
  Clock clock_{[this] { return wall_; }};
  AudioBuffer buffer_{1, 10, 100};  // mono, 10 frames a second
  AudioControls controls_;
  int drained_reports_ = 0;
  AudioSource source_{&buffer_, &clock_, &controls_, [this] { ++drained_reports_; }, [](const std::string&) {}};
  bool reported_ = false;
};

TEST_F(PullBlockTest, AppliesTheGainPadsWithSilenceAndAnchorsTheClock) {
  clock_.Start(0.0);
  controls_.volume = 50;
  ASSERT_TRUE(buffer_.Push({0.5f, 0.5f}, 3.0));
  std::vector<float> block(4, 9.0f);
  EXPECT_FALSE(PullBlock(source_, block.data(), block.size(), 0.25, reported_));
  EXPECT_EQ(block, (std::vector<float>{0.25f, 0.25f, 0.0f, 0.0f}));
  EXPECT_EQ(clock_.Now(), 2.75) << "anchored at the block's media time less the device's latency";
}

TEST_F(PullBlockTest, MutedBlocksAreSilentButStillMoveTheClock) {
  clock_.Start(0.0);
  controls_.muted = true;
  ASSERT_TRUE(buffer_.Push({0.5f, -0.5f}, 1.0));
  std::vector<float> block(2, 9.0f);
  PullBlock(source_, block.data(), block.size(), 0.0, reported_);
  EXPECT_EQ(block, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(clock_.Now(), 1.0);
}

TEST_F(PullBlockTest, ReportsTheEndOnce) {
  ASSERT_TRUE(buffer_.Push({0.1f}, 0.0));
  buffer_.Finish();
  std::vector<float> block(2);
  EXPECT_TRUE(PullBlock(source_, block.data(), block.size(), 0.0, reported_));
  EXPECT_TRUE(PullBlock(source_, block.data(), block.size(), 0.0, reported_));
  EXPECT_EQ(drained_reports_, 1);
}

}  // namespace
}  // namespace reel
