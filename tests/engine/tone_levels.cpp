/*
 * Reads raw float samples and measures how strong given tones are in them by correlating each
 * channel with a cosine and a sine. MeasureTones locates the first sound, moves 50 ms past it,
 * lets UnbrokenStretch choose a window free of dropouts and sums over that window. Positions
 * passed between the functions count frames, while the vectors are indexed by frame * channels +
 * channel.
 */
#include "tone_levels.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace engine_test {

// A trailing piece shorter than one float fails the read and is dropped; a file that cannot be
// opened gives an empty vector.
std::vector<float> ReadSamples(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<float> samples;
  float sample = 0;
  while (file.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  return samples;
}

long FirstSound(const std::vector<float>& samples, int channels) {
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > kSilence) return static_cast<long>(i / static_cast<std::size_t>(channels));
  return -1;
}

namespace {

// The first frame from 'from' on that begins 'count' frames with no gap in them: a
// millisecond or more in which every channel is silent, where a device whose thread
// a loaded machine held back played nothing. -1 when there is none.
long UnbrokenStretch(const std::vector<float>& samples, int channels, int rate, long from, long count) {
  const auto width = static_cast<std::size_t>(channels);
  const auto frames = static_cast<long>(samples.size() / width);
  const long gap = rate / 1000;
  long silent_run = 0;
  long start = from;
  for (long frame = from; frame < frames; ++frame) {
    bool silent = true;
    for (std::size_t channel = 0; channel < width && silent; ++channel)
      silent = std::fabs(samples[static_cast<std::size_t>(frame) * width + channel]) <= kSilence;
    silent_run = silent ? silent_run + 1 : 0;
    // While a gap lasts, this moves the start along to the frame after it; silences shorter than
    // the gap stay inside the stretch.
    if (silent_run >= gap) start = frame + 1;
    if (frame + 1 - start >= count) return start;
  }
  return -1;
}

}  // namespace

ToneAmplitudes MeasureTones(const std::vector<float>& samples, int channels, int rate, const std::vector<double>& tones) {
  const long first = FirstSound(samples, channels);
  const long count = rate / 5;
  const auto width = static_cast<long>(channels);
  if (first < 0) return {};
  const long start = UnbrokenStretch(samples, channels, rate, first + rate / 20, count);
  if (start < 0) return {};
  ToneAmplitudes amplitudes(static_cast<std::size_t>(channels), std::vector<double>(tones.size()));
  for (int channel = 0; channel < channels; ++channel) {
    for (std::size_t tone = 0; tone < tones.size(); ++tone) {
      // Radians per frame: 1000 Hz at a rate of 48000 makes 48 frames a period, so the 9600 frames
      // measured hold 200 whole periods.
      const double step = 2 * std::numbers::pi * tones[tone] / rate;
      double in_phase = 0;
      double quadrature = 0;
      for (long frame = 0; frame < count; ++frame) {
        const double value = samples[static_cast<std::size_t>((start + frame) * width + channel)];
        in_phase += value * std::cos(step * static_cast<double>(frame));
        quadrature += value * std::sin(step * static_cast<double>(frame));
      }
      // The hypotenuse of the two sums does not depend on the tone's phase. A sine of amplitude
      // 0.5 over 9600 frames sums to 0.5 * 9600 / 2 = 2400, and 2 * 2400 / 9600 gives 0.5 back.
      amplitudes[static_cast<std::size_t>(channel)][tone] = 2 * std::hypot(in_phase, quadrature) / static_cast<double>(count);
    }
  }
  return amplitudes;
}

double LargestStep(const std::vector<float>& samples, int channels, int channel) {
  double largest = 0;
  const auto width = static_cast<std::size_t>(channels);
  // Begins at the channel's second sample, so i - width stays in range; fewer than two frames give
  // 0.
  for (std::size_t i = static_cast<std::size_t>(channel) + width; i < samples.size(); i += width)
    largest = std::max(largest, static_cast<double>(std::fabs(samples[i] - samples[i - width])));
  return largest;
}

}  // namespace engine_test
