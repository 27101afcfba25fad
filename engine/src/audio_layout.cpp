/*
 * Chooses how many channels to ask an output for and how a stream's channels reach them. A
 * stream's layout is first reduced to a 64-bit speaker mask, which ranks the output counts by the
 * speakers they share with it. The two matrix builders cover layouts with a custom channel order
 * and inputs without speaker names; both write one row per output channel and one column per input
 * channel.
 */
#include "audio_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>

#include "audio_output.h"

namespace reel {
namespace {

// SDL's documented channel order, by count (SDL_audio.h, SDL_AudioSpec).
constexpr std::array<std::uint64_t, kMaxOutputChannels> kSdlSpeakers = {
    AV_CH_LAYOUT_MONO,
    AV_CH_LAYOUT_STEREO,
    AV_CH_LAYOUT_2POINT1,
    AV_CH_LAYOUT_QUAD,
    AV_CH_FRONT_LEFT | AV_CH_FRONT_RIGHT | AV_CH_LOW_FREQUENCY | AV_CH_BACK_LEFT | AV_CH_BACK_RIGHT,
    AV_CH_LAYOUT_5POINT1_BACK,
    AV_CH_LAYOUT_6POINT1,
    AV_CH_LAYOUT_7POINT1,
};

// FFmpeg's usual layouts for these counts mix every channel; beyond them (16 is
// hexadecagonal, 24 is 22.2) its mixer leaves the upper speakers out.
constexpr int kMaxGuessedChannels = 8;
constexpr int kMinAskedChannels = 2;

}  // namespace

// Returns 0 for a count outside 1 to 8, which OutputCountsFor uses to leave such counts out.
std::uint64_t OutputSpeakers(int channels) {
  if (channels < 1 || channels > kMaxOutputChannels) return 0;
  return kSdlSpeakers[static_cast<std::size_t>(channels - 1)];
}

// Gives 0 when the speakers are unknown. A native layout already is a mask, a custom one is
// gathered channel by channel, and any other order is judged by its count alone.
std::uint64_t StreamSpeakers(const AVChannelLayout& layout) {
  if (layout.order == AV_CHANNEL_ORDER_NATIVE) return layout.u.mask;
  if (layout.order == AV_CHANNEL_ORDER_CUSTOM) {
    std::uint64_t speakers = 0;
    for (int index = 0; index < layout.nb_channels; ++index) {
      const AVChannel channel = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(index));
      // A mask has 64 bits, so channels without a speaker position in it are left out; shifting by
      // a negative or larger number would be undefined.
      if (channel >= 0 && channel < 64) speakers |= std::uint64_t{1} << channel;
    }
    return speakers;
  }
  if (layout.nb_channels < 1 || layout.nb_channels > kMaxGuessedChannels) return 0;
  AVChannelLayout usual{};
  av_channel_layout_default(&usual, layout.nb_channels);
  const std::uint64_t speakers = usual.order == AV_CHANNEL_ORDER_NATIVE ? usual.u.mask : 0;
  av_channel_layout_uninit(&usual);
  return speakers;
}

// The result may own a copied channel map, so the caller has to release it with
// av_channel_layout_uninit.
AVChannelLayout MixableLayout(const AVChannelLayout& layout) {
  AVChannelLayout mixable{};
  if (layout.order != AV_CHANNEL_ORDER_UNSPEC) {
    if (av_channel_layout_copy(&mixable, &layout) == 0) return mixable;
  } else if (layout.nb_channels <= kMaxGuessedChannels) {
    av_channel_layout_default(&mixable, layout.nb_channels);
    if (mixable.order == AV_CHANNEL_ORDER_NATIVE) return mixable;
    av_channel_layout_uninit(&mixable);
  }
  // Reached when the copy fails or the count has no usual layout: only the number of channels is
  // kept, without speaker names.
  mixable.order = AV_CHANNEL_ORDER_UNSPEC;
  mixable.nb_channels = layout.nb_channels;
  return mixable;
}

std::vector<int> AskableCounts() {
  std::vector<int> counts;
  for (int count = kMinAskedChannels; count <= kMaxOutputChannels; ++count) counts.push_back(count);
  return counts;
}

std::vector<int> OutputCountsFor(std::uint64_t stream_speakers, const std::vector<int>& counts) {
  const std::uint64_t wanted =
      stream_speakers == 0 || stream_speakers == AV_CH_LAYOUT_MONO ? AV_CH_LAYOUT_STEREO : stream_speakers;
  const auto held = [wanted](int count) { return std::popcount(wanted & OutputSpeakers(count)); };
  std::vector<int> ranked;
  for (int count : counts)
    if (OutputSpeakers(count) != 0) ranked.push_back(count);
  std::stable_sort(ranked.begin(), ranked.end(), [&](int a, int b) {
    return held(a) != held(b) ? held(a) > held(b) : a < b;
  });
  return ranked;
}

// Calling front() is valid because each askable count, 2 to 8, has speakers, so the ranking is
// never empty. Mono at 4000 Hz becomes 2 channels at 8000 Hz.
WantedAudio OutputFormatFor(const AVChannelLayout& layout, int sample_rate) {
  const std::uint64_t speakers = StreamSpeakers(layout);
  return WantedAudio{AudioFormat{OutputCountsFor(speakers, AskableCounts()).front(),
                                 std::clamp(sample_rate, kMinOutputRate, kMaxOutputRate)},
                     speakers};
}

// Builds the matrix for the same speakers in native order, then moves its columns to the stream's
// order. False means that no matrix was made, and matrix is then left as it was.
bool MixCustomOrder(const AVChannelLayout& layout, int output_channels, std::vector<double>& matrix) {
  if (layout.order != AV_CHANNEL_ORDER_CUSTOM) return false;
  std::uint64_t speakers = 0;
  for (int index = 0; index < layout.nb_channels; ++index) {
    const AVChannel channel = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(index));
    // A speaker named twice would collapse into one mask bit, leaving in_order with fewer channels
    // than the stream has columns.
    if (channel < 0 || channel >= 64 || (speakers & (std::uint64_t{1} << channel)) != 0) return false;
    speakers |= std::uint64_t{1} << channel;
  }
  AVChannelLayout in_order{};
  AVChannelLayout out{};
  if (av_channel_layout_from_mask(&in_order, speakers) < 0 ||
      av_channel_layout_from_mask(&out, OutputSpeakers(output_channels)) < 0)
    return false;
  const auto inputs = static_cast<std::size_t>(layout.nb_channels);
  std::vector<double> ordered(inputs * static_cast<std::size_t>(output_channels));
  // swresample's own defaults for float output: centre and surround at -3 dB, no
  // LFE in a layout without one, no normalisation.
  if (swr_build_matrix2(&in_order, &out, M_SQRT1_2, M_SQRT1_2, 0.0, INT_MAX, 1.0, ordered.data(),
                        static_cast<std::ptrdiff_t>(inputs), AV_MATRIX_ENCODING_NONE, nullptr) < 0)
    return false;
  matrix.assign(ordered.size(), 0.0);
  for (std::size_t index = 0; index < inputs; ++index) {
    const AVChannel channel = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(index));
    // For a stream ordered FR, FL, in_order is FL, FR: input 0 takes column 1 and input 1 takes
    // column 0.
    const auto from = static_cast<std::size_t>(av_channel_layout_index_from_channel(&in_order, channel));
    for (std::size_t row = 0; row < static_cast<std::size_t>(output_channels); ++row)
      matrix[row * inputs + index] = ordered[row * inputs + from];
  }
  return true;
}

// Deals inputs out alternately to the first two outputs and averages them; further outputs stay
// silent, and a single output averages all inputs.
void MixUnnamed(int input_channels, int output_channels, std::vector<double>& matrix) {
  matrix.assign(static_cast<std::size_t>(input_channels) * static_cast<std::size_t>(output_channels), 0.0);
  if (input_channels < 1 || output_channels < 1) return;
  const int sides = output_channels == 1 ? 1 : 2;
  for (int side = 0; side < sides; ++side) {
    // With 5 inputs and 2 outputs, side 0 gets inputs 0, 2, 4 at 1/3 each and side 1 gets inputs
    // 1, 3 at 1/2 each, so neither sum exceeds full scale.
    const int fed = (input_channels - side + sides - 1) / sides;  // inputs side, side + sides, ...
    for (int input = side; input < input_channels; input += sides)
      matrix[static_cast<std::size_t>(side) * static_cast<std::size_t>(input_channels) + static_cast<std::size_t>(input)] =
          1.0 / fed;
  }
}

}  // namespace reel
