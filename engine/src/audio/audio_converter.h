// Turns decoded audio frames into the output's interleaved 32-bit float samples.
// The resampler is built from each frame's own sample format, channel layout and
// rate, and built again when they change in mid-stream; a stream's parameters
// (filled by the probe, perhaps from another decoder) are never trusted for it.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "audio/audio_output.h"
#include "media/ffmpeg.h"
#include "media/media_file.h"

namespace reel {

// What a frame may be and still be played: what the engine takes from a header.
constexpr int kMinInputRate = 1;
constexpr int kMaxInputRate = kMaxSampleRate;
constexpr int kMaxInputChannels = kMaxChannels;

class AudioConverter {
 public:
  // Takes converted samples (whole output frames) with the media time of the first;
  // false when the session stops.
  using Sink = std::function<bool(std::vector<float> samples, double media_time)>;

  explicit AudioConverter(AudioFormat output);
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;
  ~AudioConverter();

  // Converts a frame that starts at media_time. A frame that cannot be played
  // (a format out of range, a resampler that cannot be built) is skipped.
  // False only when the sink refused.
  bool Convert(const AVFrame& frame, double media_time, const Sink& sink);
  // Hands over what the resampler still holds, as if it ended at media_time.
  bool Flush(double media_time, const Sink& sink);

  // The frame's duration in seconds; 0 for a frame Convert would skip.
  static double Duration(const AVFrame& frame);

 private:
  bool Matches(const AVFrame& frame) const;
  bool Rebuild(const AVFrame& frame);
  bool Emit(const std::uint8_t* const* input, int in_frames, double media_time, const Sink& sink);

  const AudioFormat output_;
  ResamplerPtr resampler_;
  AVSampleFormat in_format_ = AV_SAMPLE_FMT_NONE;
  AVChannelLayout in_layout_{};  // as the frames tell it
  int in_rate_ = 0;
};

}  // namespace reel
