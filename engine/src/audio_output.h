// Where a session's samples go: an SDL audio device, or the null output that
// consumes them in real time. Either one anchors the playback clock to the samples
// it plays and applies the instance's mute and volume to them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "audio_buffer.h"
#include "audio_gain.h"
#include "clock.h"

namespace reel {

struct AudioFormat {
  int channels;
  int sample_rate;
};

// What an output plays from. on_drained is called once, from the output's thread,
// when the buffer is finished and empty; on_failure, from a thread of the output's
// own, when that thread cannot go on (with the reason), instead of letting the
// exception out.
struct AudioSource {
  AudioBuffer* buffer;
  Clock* clock;
  const AudioControls* controls;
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

// The null output plays any format; 'wanted' is taken as it is.
std::unique_ptr<AudioOutput> MakeNullAudioOutput(AudioFormat wanted);
// Null with a reason when no device can be opened; the device may change the format.
std::unique_ptr<AudioOutput> MakeSdlAudioOutput(AudioFormat wanted, std::string& reason);

// One block for an output: fills frames frames of destination (silence where the
// buffer has nothing), applies the gain, anchors the clock at the first frame's
// media time less 'latency' seconds. Returns true once the buffer is drained.
bool PullBlock(AudioSource& source, float* destination, std::size_t frames, double latency, bool& drained_reported);

}  // namespace reel
