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

// Multiplies count samples by gain; above full scale they are clipped to [-1, 1].
void ApplyGain(float* samples, std::size_t count, float gain);

}  // namespace reel
