/*
 * Turns channel layouts into speaker masks, ranks the channel counts to ask an output for, and
 * builds the gain matrices that mix a stream into the chosen count. OutputFormatFor drives the
 * first half: StreamSpeakers reduces a layout to a mask, and OutputCountsFor ranks the output
 * layouts by their overlap with it. For the second half, NamedGains starts from swresample's
 * matrix and fills the columns it left silent, MixCustomOrder reorders that result, and MixUnnamed
 * works from counts alone. No state is kept between calls.
 */
#include "audio/audio_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <string_view>

#include "audio/audio_output.h"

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
// The most channels swresample mixes (its SWR_CH_MAX).
constexpr std::size_t kSwrMaxChannels = 64;

}  // namespace

std::uint64_t OutputSpeakers(int channels) {
  if (channels < 1 || channels > kMaxOutputChannels) return 0;
  return kSdlSpeakers[static_cast<std::size_t>(channels - 1)];
}

// The mask loses the channels' order and any repeats, so it serves to compare layouts and not to
// place samples.
std::uint64_t StreamSpeakers(const AVChannelLayout& layout) {
  if (layout.order == AV_CHANNEL_ORDER_NATIVE) return layout.u.mask;
  if (layout.order == AV_CHANNEL_ORDER_CUSTOM) {
    std::uint64_t speakers = 0;
    for (int index = 0; index < layout.nb_channels; ++index) {
      const AVChannel channel = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(index));
      // Ids outside 0 to 63 (unknown or ambisonic channels, for instance) have no bit in the mask,
      // and shifting by them would be undefined.
      if (channel >= 0 && channel < 64) speakers |= std::uint64_t{1} << channel;
    }
    return speakers;
  }
  // A count above 8 yields 0, which OutputCountsFor then ranks as stereo.
  if (layout.nb_channels < 1 || layout.nb_channels > kMaxGuessedChannels) return 0;
  AVChannelLayout usual{};
  av_channel_layout_default(&usual, layout.nb_channels);
  const std::uint64_t speakers = usual.order == AV_CHANNEL_ORDER_NATIVE ? usual.u.mask : 0;
  av_channel_layout_uninit(&usual);
  return speakers;
}

// The result keeps the input's channel count on each path: when the copy fails, or the count has
// no native default, it falls through to unnamed channels.
AVChannelLayout MixableLayout(const AVChannelLayout& layout) {
  AVChannelLayout mixable{};
  if (layout.order != AV_CHANNEL_ORDER_UNSPEC) {
    if (av_channel_layout_copy(&mixable, &layout) == 0) return mixable;
  } else if (layout.nb_channels <= kMaxGuessedChannels) {
    av_channel_layout_default(&mixable, layout.nb_channels);
    if (mixable.order == AV_CHANNEL_ORDER_NATIVE) return mixable;
    av_channel_layout_uninit(&mixable);
  }
  mixable.order = AV_CHANNEL_ORDER_UNSPEC;
  mixable.nb_channels = layout.nb_channels;
  return mixable;
}

std::vector<int> AskableCounts() {
  std::vector<int> counts;
  for (int count = kMinAskedChannels; count <= kMaxOutputChannels; ++count) counts.push_back(count);
  return counts;
}

// For a stream of FL, FR, FC, LFE, BL and BR, the counts 2 to 8 hold 2, 3, 4, 5, 6, 4 and 6 of its
// speakers, which ranks them 6, 8, 5, 4, 7, 3, 2. Seven holds only four because its surrounds are
// the side speakers and a back centre.
std::vector<int> OutputCountsFor(std::uint64_t stream_speakers, const std::vector<int>& counts) {
  const std::uint64_t wanted =
      stream_speakers == 0 || stream_speakers == AV_CH_LAYOUT_MONO ? AV_CH_LAYOUT_STEREO : stream_speakers;
  const auto held = [wanted](int count) { return std::popcount(wanted & OutputSpeakers(count)); };
  std::vector<int> ranked;
  // Counts without a layout are dropped, so the result can be shorter than 'counts', or empty.
  for (int count : counts)
    if (OutputSpeakers(count) != 0) ranked.push_back(count);
  std::stable_sort(ranked.begin(), ranked.end(), [&](int a, int b) {
    return held(a) != held(b) ? held(a) > held(b) : a < b;
  });
  return ranked;
}

WantedAudio OutputFormatFor(const AVChannelLayout& layout, int sample_rate) {
  const std::uint64_t speakers = StreamSpeakers(layout);
  // front() needs a non-empty ranking; AskableCounts ensures it, since 2 to 8 each have a layout.
  // The speakers are passed on as the stream named them, so mono stays mono here although stereo
  // is asked for.
  return WantedAudio{AudioFormat{OutputCountsFor(speakers, AskableCounts()).front(),
                                 std::clamp(sample_rate, kMinOutputRate, kMaxOutputRate)},
                     speakers};
}

namespace {

// 'inputs' must be the number of bits set in 'from', as it becomes the width of the packed matrix.
// An empty mask on either side fails here, which is how an output count without a layout is turned
// down.
bool SwrGains(std::uint64_t from, std::uint64_t to, int inputs, std::vector<double>& matrix) {
  AVChannelLayout in_layout{};
  AVChannelLayout out_layout{};
  if (av_channel_layout_from_mask(&in_layout, from) < 0 || av_channel_layout_from_mask(&out_layout, to) < 0) return false;
  // swr_build_matrix2 touches every cell of a matrix of its most channels each way
  // (valgrind, FFmpeg 5.1), whatever the layouts: built as swresample builds its own.
  std::vector<double> full(kSwrMaxChannels * kSwrMaxChannels, 0.0);
  // swresample's own defaults for float output: centre and surround at -3 dB, no
  // LFE in a layout without one, no normalisation.
  if (swr_build_matrix2(&in_layout, &out_layout, M_SQRT1_2, M_SQRT1_2, 0.0, INT_MAX, 1.0, full.data(),
                        static_cast<std::ptrdiff_t>(kSwrMaxChannels), AV_MATRIX_ENCODING_NONE, nullptr) != 0)
    return false;
  const auto width = static_cast<std::size_t>(inputs);
  matrix.assign(width * static_cast<std::size_t>(out_layout.nb_channels), 0.0);
  // Repacks from rows 64 cells apart to rows 'inputs' apart: with 6 inputs, output 1's gain for
  // input 2 moves from cell 66 to cell 8.
  for (std::size_t row = 0; row < static_cast<std::size_t>(out_layout.nb_channels); ++row)
    for (std::size_t input = 0; input < width; ++input) matrix[row * width + input] = full[row * kSwrMaxChannels + input];
  return true;
}

// The most that one output channel sums of full-scale inputs.
double LargestRowSum(const std::vector<double>& matrix, std::size_t inputs) {
  double largest = 0;
  // The row count is inferred from the matrix size, so 'inputs' must be at least 1 for the loop to
  // advance.
  for (std::size_t row = 0; row * inputs < matrix.size(); ++row) {
    double sum = 0;
    for (std::size_t input = 0; input < inputs; ++input) sum += std::fabs(matrix[row * inputs + input]);
    largest = std::max(largest, sum);
  }
  return largest;
}

bool LowFrequency(AVChannel channel) {
  return channel == AV_CHAN_LOW_FREQUENCY || channel == AV_CHAN_LOW_FREQUENCY_2;
}

}  // namespace

bool NamedGains(std::uint64_t speakers, int output_channels, std::vector<double>& matrix, bool& completed) {
  completed = false;
  const int inputs = std::popcount(speakers);
  if (!SwrGains(speakers, OutputSpeakers(output_channels), inputs, matrix)) return false;
  std::vector<double> fronts;  // the gains of FL, FR and FC, in that order
  if (!SwrGains(AV_CH_LAYOUT_SURROUND, OutputSpeakers(output_channels), 3, fronts)) return false;
  AVChannelLayout layout{};
  av_channel_layout_from_mask(&layout, speakers);
  const auto width = static_cast<std::size_t>(inputs);
  // Measured before any column is filled in, as the ceiling for the scaling at the end.
  const double swr_largest = LargestRowSum(matrix, width);
  for (std::size_t input = 0; input < width; ++input) {
    const AVChannel channel = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(input));
    // A low-frequency channel counts as heard even when its column is all zero, so it is not
    // spread over the front speakers.
    bool heard = LowFrequency(channel);
    for (std::size_t row = 0; row < static_cast<std::size_t>(output_channels); ++row)
      heard = heard || matrix[row * width + input] != 0.0;
    if (heard) continue;
    char name[16] = {};
    av_channel_name(name, sizeof name, channel);
    const std::string_view named(name);
    // Picks a column of 'fronts': TFL takes FL's gains (0), TFR takes FR's (1), and TBC, ending in
    // neither letter, takes FC's (2).
    const std::size_t front = named.ends_with('L') ? 0 : named.ends_with('R') ? 1 : 2;
    for (std::size_t row = 0; row < static_cast<std::size_t>(output_channels); ++row)
      matrix[row * width + input] = fronts[row * 3 + front];
    completed = true;
  }
  // No output sums more than swresample's own gains made it.
  const double largest = LargestRowSum(matrix, width);
  // One factor for the whole matrix keeps the balance between channels: if the largest sum rose
  // from 2.0 to 2.5, each gain is multiplied by 0.8. When swresample's own gains were all zero
  // there is no ceiling to scale to.
  if (completed && largest > swr_largest && swr_largest > 0)
    for (double& gain : matrix) gain *= swr_largest / largest;
  return true;
}

bool MixCustomOrder(const AVChannelLayout& layout, int output_channels, std::vector<double>& matrix) {
  if (layout.order != AV_CHANNEL_ORDER_CUSTOM) return false;
  std::uint64_t speakers = 0;
  for (int index = 0; index < layout.nb_channels; ++index) {
    const AVChannel channel = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(index));
    // The range test must come before the shift. A repeated speaker would leave fewer bits than
    // channels, and the columns of 'ordered' would no longer match the layout's channels one to
    // one.
    if (channel < 0 || channel >= 64 || (speakers & (std::uint64_t{1} << channel)) != 0) return false;
    speakers |= std::uint64_t{1} << channel;
  }
  std::vector<double> ordered;
  bool completed = false;
  if (!NamedGains(speakers, output_channels, ordered, completed)) return false;
  AVChannelLayout in_order{};
  av_channel_layout_from_mask(&in_order, speakers);
  const auto inputs = static_cast<std::size_t>(layout.nb_channels);
  matrix.assign(ordered.size(), 0.0);
  for (std::size_t index = 0; index < inputs; ++index) {
    const AVChannel channel = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(index));
    // For channels in the order FR, FL, index 0 reads column 1 of 'ordered' and index 1 reads
    // column 0.
    const auto from = static_cast<std::size_t>(av_channel_layout_index_from_channel(&in_order, channel));
    for (std::size_t row = 0; row < static_cast<std::size_t>(output_channels); ++row)
      matrix[row * inputs + index] = ordered[row * inputs + from];
  }
  return true;
}

void MixUnnamed(int input_channels, int output_channels, std::vector<double>& matrix) {
  matrix.assign(static_cast<std::size_t>(input_channels) * static_cast<std::size_t>(output_channels), 0.0);
  if (input_channels < 1 || output_channels < 1) return;
  // Outputs past the first two keep their zero gains.
  const int sides = output_channels == 1 ? 1 : 2;
  for (int side = 0; side < sides; ++side) {
    // Rounds up, so the first side takes the odd one out: 5 inputs into stereo give 3 on the left
    // at 1/3 each and 2 on the right at 1/2. With a single input the right side gets 0, but its
    // inner loop then never runs, so nothing is divided by zero.
    const int fed = (input_channels - side + sides - 1) / sides;  // inputs side, side + sides, ...
    for (int input = side; input < input_channels; input += sides)
      matrix[static_cast<std::size_t>(side) * static_cast<std::size_t>(input_channels) + static_cast<std::size_t>(input)] =
          1.0 / fed;
  }
}

}  // namespace reel
