#include <cstring>

#include "audio_output.h"

namespace reel {

bool PullBlock(AudioSource& source, float* destination, std::size_t frames, double latency, bool& drained_reported) {
  const auto channels = static_cast<std::size_t>(source.buffer->channels());
  const AudioBuffer::ReadResult read = source.buffer->Read(destination, frames);
  if (read.frames < frames)
    std::memset(destination + read.frames * channels, 0, (frames - read.frames) * channels * sizeof(float));
  if (read.frames > 0) {
    ApplyGain(destination, read.frames * channels, source.controls->Gain());
    source.clock->Anchor(read.media_time - latency);
  }
  if (read.drained && !drained_reported) {
    drained_reported = true;
    source.on_drained();
  }
  return read.drained;
}

}  // namespace reel
