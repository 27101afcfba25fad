// Mute and volume, applied to the samples on their way to the output. The state
// belongs to the instance and is read by its playing session's audio output for
// every block of samples, from whichever thread plays them.
#pragma once

#include <atomic>
#include <cstddef>

namespace reel {

struct AudioControls {
  std::atomic<bool> muted{false};
  std::atomic<int> volume{100};  // percent, 0 to 200

  float Gain() const { return muted.load() ? 0.0f : static_cast<float>(volume.load()) / 100.0f; }
};

// How long a change of gain by full scale (mute, unmute, volume 100 to 0) takes: a
// step at once is a click, a ramp of a few milliseconds is not heard as one.
constexpr double kGainRampSeconds = 0.005;

// Multiplies count samples by gain; above full scale they are clipped to [-1, 1].
void ApplyGain(float* samples, std::size_t count, float gain);

// The gain an output applies block after block: a new target is reached in a
// straight line at full scale per kGainRampSeconds, from where the last block left
// off. The first block starts at its target.
class GainRamp {
 public:
  // Applies the gain to 'frames' frames of 'channels' interleaved samples.
  void Apply(float* samples, std::size_t frames, int channels, int sample_rate, float target);

 private:
  float gain_ = -1.0f;  // below zero: nothing applied yet
};

}  // namespace reel
