/*
 * Scales samples by a gain, which GainRamp moves towards its target frame by frame and carries
 * over to the next block.
 */
#include "audio/audio_gain.h"

#include <algorithm>
#include <cstring>

namespace reel {

void ApplyGain(float* samples, std::size_t count, float gain) {
  if (gain == 1.0f) return;
  if (gain == 0.0f) {
    std::memset(samples, 0, count * sizeof(float));
    return;
  }
  for (std::size_t i = 0; i < count; ++i) samples[i] = std::clamp(samples[i] * gain, -1.0f, 1.0f);
}

void GainRamp::Apply(float* samples, std::size_t frames, int channels, int sample_rate, float target) {
  if (gain_ < 0.0f) gain_ = target;
  const auto width = static_cast<std::size_t>(channels);
  // At 48000 Hz the ramp spans 240 frames, so the step is 1/240 and going from 1.0 to 0.5 takes
  // about 120 frames.
  const auto step = static_cast<float>(1.0 / (kGainRampSeconds * sample_rate));
  std::size_t frame = 0;
  for (; frame < frames && gain_ != target; ++frame) {
    // min and max land exactly on the target, which ends the loop's float comparison.
    gain_ = gain_ < target ? std::min(target, gain_ + step) : std::max(target, gain_ - step);
    ApplyGain(samples + frame * width, width, gain_);
  }
  ApplyGain(samples + frame * width, (frames - frame) * width, gain_);
}

}  // namespace reel
