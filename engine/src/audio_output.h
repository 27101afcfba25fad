// Where a session's samples go: an SDL audio device, or the null output that
// consumes them in real time. Either one starts the playback clock when the first
// sound is really played, anchors it to the samples it plays, applies the
// instance's mute and volume to them and, at the end, plays out what the device
// still holds before it reports the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "audio_buffer.h"
#include "audio_gain.h"
#include "clock.h"

namespace reel {

// Rates an output is asked for: the file's own, brought into what devices take.
// Every buffer an output or the decoder allocates is sized by the output's rate,
// never by what a file's header claims.
constexpr int kMinOutputRate = 8000;
constexpr int kMaxOutputRate = 192000;
constexpr int kMaxOutputChannels = 8;
// A stream's header cannot tell whether mono stays mono: an MP3 or ADTS stream, or a
// broadcast, may turn stereo in mid-stream, and which frame's channels the header
// reports depends on how far FFmpeg's probe read (5.1 keeps the first it saw, 7.1
// the last). Opened for mono, such a stream's stereo part would be mixed down for
// good; opened for stereo, mono plays in both channels as FFmpeg's own mix has it.
constexpr int kMinWantedChannels = 2;

struct AudioFormat {
  int channels;
  int sample_rate;
};

// The format to ask an output for, for audio of 'channels' channels at 'sample_rate'.
inline AudioFormat OutputFormatFor(int channels, int sample_rate) {
  return AudioFormat{std::clamp(channels, kMinWantedChannels, kMaxOutputChannels),
                     std::clamp(sample_rate, kMinOutputRate, kMaxOutputRate)};
}

// What an output plays from. on_started is called once, from the output's thread,
// when it has started the clock; on_drained once, when the last sample has been
// played and the clock stands at its end; on_failure, from a thread of the output's
// own, when that thread cannot go on (with the reason), instead of letting the
// exception out.
struct AudioSource {
  AudioBuffer* buffer;
  Clock* clock;
  const AudioControls* controls;
  std::function<void()> on_started;
  std::function<void()> on_drained;
  std::function<void(const std::string& reason)> on_failure;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual AudioFormat format() const = 0;
  virtual void Start(AudioSource source) = 0;
  virtual void SetPaused(bool paused) = 0;
};

// The null output plays the format it is given (see OutputFormatFor).
std::unique_ptr<AudioOutput> MakeNullAudioOutput(AudioFormat format);
// Null with a reason when no device can be opened; the device may change the format
// (within the ranges above, or it is refused).
std::unique_ptr<AudioOutput> MakeSdlAudioOutput(AudioFormat wanted, std::string& reason);

// An output's progress through the buffer, kept between its blocks.
struct Playout {
  std::size_t blocks_since_sound = 0;  // blocks handed over since the first with samples
  std::size_t blocks_since_last = 0;   // blocks handed over since the last with samples
  bool sounded = false;                // a block with samples has been handed over
  double first_media_time = 0;         // of the first sample handed over
  double end_media_time = 0;           // just after the last sample handed over
  bool drained_reported = false;
};

// One block for an output whose device holds 'queued_blocks' blocks ahead of the
// one it asks for: fills 'frames' frames of destination (silence where the buffer
// has nothing) and applies the gain. The clock starts once the first block with
// samples is being played (queued_blocks blocks later) and is anchored at each
// block's media time less what the device holds ahead of it. The end is reported
// once the block with the last samples has been played. Returns true from then on.
bool PullBlock(AudioSource& source, float* destination, std::size_t frames, std::size_t queued_blocks, Playout& playout);

}  // namespace reel
