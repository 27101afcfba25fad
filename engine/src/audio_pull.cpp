#include <cstring>

#include "audio_output.h"

namespace reel {

bool PullBlock(AudioSource& source, float* destination, std::size_t frames, std::size_t queued_blocks, Playout& playout) {
  const auto channels = static_cast<std::size_t>(source.buffer->channels());
  const double block_seconds = static_cast<double>(frames) / source.buffer->sample_rate();
  const double latency = static_cast<double>(queued_blocks) * block_seconds;
  const AudioBuffer::ReadResult read = source.buffer->Read(destination, frames);
  if (read.frames < frames)
    std::memset(destination + read.frames * channels, 0, (frames - read.frames) * channels * sizeof(float));
  if (playout.sounded) ++playout.blocks_since_sound;
  ++playout.blocks_since_last;
  playout.gain.Apply(destination, frames, static_cast<int>(channels), source.buffer->sample_rate(), source.controls->Gain());
  if (read.frames > 0) {
    if (!playout.sounded) playout.first_media_time = read.media_time;
    playout.sounded = true;
    playout.blocks_since_last = 0;
    playout.end_media_time = read.end_media_time;
    source.clock->Limit(read.end_media_time);
  }
  // Until the device asks for more than it holds, nothing it was given is heard:
  // a sound server may take its time to wake its sink.
  if (playout.sounded && !source.clock->Started() && playout.blocks_since_sound >= queued_blocks) {
    source.clock->Start(playout.first_media_time);
    source.on_started();
  }
  if (read.frames > 0) source.clock->Anchor(read.media_time - latency);
  if (read.drained && !playout.drained_reported) {
    if (!playout.sounded) {
      // Nothing to play at all: the clock runs without sound.
      if (!source.clock->Started()) {
        source.clock->Start();
        source.on_started();
      }
      playout.drained_reported = true;
      source.on_drained();
    } else if (playout.blocks_since_last > queued_blocks) {
      // The block with the last samples has left the device.
      source.clock->Anchor(playout.end_media_time);
      playout.drained_reported = true;
      source.on_drained();
    }
  }
  return playout.drained_reported;
}

}  // namespace reel
