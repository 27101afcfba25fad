/*
 * Scales samples in place: unity gain returns early without clipping, zero gain writes silence,
 * and other gains multiply and clamp.
 */
#include "audio_gain.h"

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

}  // namespace reel
