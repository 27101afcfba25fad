// Levels of known tones in interleaved 32-bit float sound, as the engine played it
// or as ffmpeg decoded it, measured over the same stretch from each one's first
// sound, so two recordings that start at different times compare.
#pragma once

#include <string>
#include <vector>

namespace engine_test {

// Below this a sample counts as silence; the test tones are far louder.
constexpr float kSilence = 1e-3f;

std::vector<float> ReadSamples(const std::string& path);

// The first frame in which a channel is louder than kSilence, or -1.
long FirstSound(const std::vector<float>& samples, int channels);

// amplitude[channel][tone]: the amplitude of each tone (a sine of that frequency in
// Hz) in each channel over 0.2 s from 50 ms after the first sound, or from the first
// stretch after that without a gap of silence in every channel (a dropout of a device
// held back). Empty when the sound is shorter. The frequencies are whole multiples of 5 Hz, so each is measured
// over whole periods and the others do not leak into it.
using ToneAmplitudes = std::vector<std::vector<double>>;
ToneAmplitudes MeasureTones(const std::vector<float>& samples, int channels, int rate, const std::vector<double>& tones);

// The largest change from one sample to the next in a channel.
double LargestStep(const std::vector<float>& samples, int channels, int channel);

}  // namespace engine_test
