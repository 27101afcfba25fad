// Which speaker each of an output's channels feeds, and which layout an output is
// asked for. An output's channels follow SDL's documented order for their count
// (SDL_audio.h; kSdlSpeakers holds it, reel.h tells it to callers), which for every
// count is the order of FFmpeg's channel bits, so a mask says it whole.
#pragma once

#include <cstdint>
#include <vector>

#include "media/ffmpeg.h"

namespace reel {

// The speakers (FFmpeg's AV_CH_ bits) of an output of 'channels' channels, 1 to
// kMaxOutputChannels; 0 for any other count.
std::uint64_t OutputSpeakers(int channels);

// The speakers a stream's channels name (for choosing the output's layout): its own
// layout's, or, where it names none, FFmpeg's usual layout for its count of 1 to 8
// channels (as ffmpeg itself guesses it). 0 when neither names them.
std::uint64_t StreamSpeakers(const AVChannelLayout& layout);

// The layout that swresample mixes from for a frame of this layout (the caller
// uninits it): the frame's own where it names its channels; where it does not,
// FFmpeg's usual layout for 1 to 8 channels, or else the count of unnamed channels,
// which MixUnnamed mixes.
AVChannelLayout MixableLayout(const AVChannelLayout& layout);

// The channel counts an output may be asked for: 2 to kMaxOutputChannels (mono is
// asked for as stereo).
std::vector<int> AskableCounts();

// The output channel counts to ask for, best first, among 'counts', for a stream of
// these speakers (0: unnamed, played as stereo): the layouts that hold the most of
// the stream's speakers, and of those the fewest channels. A mono stream counts as
// stereo (a mono header may turn stereo in mid-stream).
std::vector<int> OutputCountsFor(std::uint64_t stream_speakers, const std::vector<int>& counts);

// swresample's gains from these speakers (in FFmpeg's order) to the output's, each
// speaker that its mixer leaves out (the upper and wide ones of hexadecagonal or
// 22.2, say) given the gains of the front speaker on its side (its name ends in L or
// R) or else of the centre, so that every channel but the low-frequency ones is
// heard, and all scaled so that no output sums more than swresample's own gains made
// it. 'completed' says whether any was left out. False when swresample cannot mix
// them at all. 'matrix' as MixUnnamed's.
bool NamedGains(std::uint64_t speakers, int output_channels, std::vector<double>& matrix, bool& completed);

// The gains for a layout that names its speakers in an order of its own, which
// swresample's mixer does not take: NamedGains for the same speakers in FFmpeg's
// order, each column moved to the channel that carries that speaker. False
// when the layout is not such a one (or names a speaker twice). 'matrix' as below.
bool MixCustomOrder(const AVChannelLayout& layout, int output_channels, std::vector<double>& matrix);

// How unnamed channels are mixed (a documented default; FFmpeg's mixer has none for
// them): the even ones (first, third, ...) to the front left, the odd ones to the
// front right, each at 1 / (the channels that side gets), so the sum never clips. A
// mono output gets all of them at 1 / count. 'matrix' receives output_channels rows
// of input_channels gains, as swr_set_matrix takes them.
void MixUnnamed(int input_channels, int output_channels, std::vector<double>& matrix);

}  // namespace reel
