#include "tone_levels.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace engine_test {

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

ToneAmplitudes MeasureTones(const std::vector<float>& samples, int channels, int rate, const std::vector<double>& tones) {
  const long first = FirstSound(samples, channels);
  const long start = first + rate / 20;
  const long count = rate / 5;
  const auto width = static_cast<long>(channels);
  if (first < 0 || (start + count) * width > static_cast<long>(samples.size())) return {};
  ToneAmplitudes amplitudes(static_cast<std::size_t>(channels), std::vector<double>(tones.size()));
  for (int channel = 0; channel < channels; ++channel) {
    for (std::size_t tone = 0; tone < tones.size(); ++tone) {
      const double step = 2 * std::numbers::pi * tones[tone] / rate;
      double in_phase = 0;
      double quadrature = 0;
      for (long frame = 0; frame < count; ++frame) {
        const double value = samples[static_cast<std::size_t>((start + frame) * width + channel)];
        in_phase += value * std::cos(step * static_cast<double>(frame));
        quadrature += value * std::sin(step * static_cast<double>(frame));
      }
      amplitudes[static_cast<std::size_t>(channel)][tone] = 2 * std::hypot(in_phase, quadrature) / static_cast<double>(count);
    }
  }
  return amplitudes;
}

double LargestStep(const std::vector<float>& samples, int channels, int channel) {
  double largest = 0;
  const auto width = static_cast<std::size_t>(channels);
  for (std::size_t i = static_cast<std::size_t>(channel) + width; i < samples.size(); i += width)
    largest = std::max(largest, static_cast<double>(std::fabs(samples[i] - samples[i - width])));
  return largest;
}

}  // namespace engine_test
