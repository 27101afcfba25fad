// Where a session's samples go: an SDL audio device, or the null output that
// consumes them in real time. Either one starts the playback clock when the first
// sound is really played, anchors it to the samples it plays, applies the
// instance's mute and volume to them and, at the end, plays out what the device
// still holds before it reports the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/audio_buffer.h"
#include "audio/audio_gain.h"
#include "playback/clock.h"
#include "playback/time_base.h"

struct AVChannelLayout;

namespace reel {

// Rates an output is asked for: the file's own, brought into what devices take.
// Every buffer an output or the decoder allocates is sized by the output's rate,
// never by what a file's header claims.
constexpr int kMinOutputRate = 8000;
constexpr int kMaxOutputRate = 192000;
constexpr int kMaxOutputChannels = 8;

// An output's channels feed the speakers of SDL's documented order for their count
// (audio_layout.h).
struct AudioFormat {
  int channels;
  int sample_rate;
};

// What an output is asked for, for audio of this layout and rate: the layout of
// SDL's order that holds the most of the stream's speakers (a stream that names none
// is mixed to stereo; mono is asked for as stereo, since a mono header may turn
// stereo in mid-stream), the rate brought into what devices take.
struct WantedAudio {
  AudioFormat format;
  std::uint64_t stream_speakers;  // FFmpeg's AV_CH_ bits; 0 when the stream names none
};
WantedAudio OutputFormatFor(const AVChannelLayout& layout, int sample_rate);

// What a device's opener is given. given_up: the playback no longer wants the device
// (the opener ends as soon as it can); tell_late: the opener's device will be late
// (its server has not answered yet), told once with the reason, after which the
// playback plays on without it and takes it over once it comes.
struct DeviceRequest {
  WantedAudio wanted;
  std::function<bool()> given_up;
  std::function<void(const std::string& reason)> tell_late;
};

// What an output plays from. on_started is called once for each serial (a seek
// starts a new one), from the output's thread, when the sound of that serial is
// heard and the clock started; on_drained once for each serial, when the last sample of that serial has been
// played and the clock stands at its end; on_failure, from a thread of the output's
// own, when that thread cannot go on (with the reason), instead of letting the
// exception out; on_clock_moved (may be empty), from the output's thread, when a
// block moved the clock on further than it had run by itself (the audio ahead of
// it, or a block asked for late), so that a wait for a clock time ends sooner;
// on_ran_dry (may be empty), from the output's thread, once the output has played
// all the sound of its serial it was given and the buffer has no more
// (AudioBuffer::RanDry): the clock stands at the end of what was heard until more
// comes.
struct AudioSource {
  AudioBuffer* buffer;
  Clock* clock;
  const AudioControls* controls;
  std::function<void(std::uint64_t serial)> on_started;  // the serial of the sound heard
  std::function<void(std::uint64_t serial)> on_drained;  // the serial of the sound that ended
  std::function<void(const std::string& reason)> on_failure;
  std::function<void()> on_clock_moved;
  std::function<void()> on_ran_dry;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual AudioFormat format() const = 0;
  virtual void Start(AudioSource source) = 0;
  virtual void SetPaused(bool paused) = 0;
  // A seek gave the buffer sound again: an output that stopped taking blocks at
  // the end takes them again. Takes no lock but the output's own.
  virtual void Rewind() {}
  // Another output takes the buffer over: this one takes no more blocks, once the
  // block it is taking has been told to the clock. Called after Start, never under
  // the session's lock (the block's telling takes it).
  virtual void StopTaking() {}
  // Why this output does not play what it was asked for, as a text for the caller:
  // a device that took another layout (mixed to it), or a null output standing in
  // for a device that could not be opened (silence). Empty when it plays as asked.
  const std::string& notice() const { return notice_; }

 protected:
  std::string notice_;
};

// The null output plays the format it is given, its periods measured on the
// session's time base; 'device_failure' says why it stands in for a device, when
// it does, and makes its notice. 'tap', when set, sees every block it takes.
std::unique_ptr<AudioOutput> MakeNullAudioOutput(AudioFormat format, std::shared_ptr<const TimeBase> time,
                                                 std::string device_failure = {},
                                                 std::function<void(const float*, std::size_t)> tap = {});
// Null with a reason when no device can be opened. A device that refuses the wanted
// layout is asked for the next best one it may take (OutputCountsFor), and the
// samples are mixed to what it takes.
std::unique_ptr<AudioOutput> MakeSdlAudioOutput(const WantedAudio& wanted, const std::function<bool()>& given_up,
                                                std::string& reason);

// An output's progress through the buffer, kept between its blocks.
struct Playout {
  std::size_t blocks_since_sound = 0;  // blocks handed over since the first with samples
  std::size_t blocks_since_last = 0;   // blocks handed over since the last with samples
  bool sounded = false;                // a block with samples has been handed over
  bool start_reported = false;         // on_started was called (the sound is heard)
  double first_media_time = 0;         // of the first sample handed over
  double end_media_time = 0;           // just after the last sample handed over
  double position = 0;                 // where the sound stands: the media time of the next frame
  bool in_hole = false;                // the last frames handed over were a hole's silence
  bool drained_reported = false;
  std::uint64_t serial = 0;            // the buffer's serial these fields are of
  GainRamp gain;                       // mute and volume, ramped from block to block
};

// One block for an output whose device holds 'queued_blocks' blocks ahead of the
// one it asks for: fills 'frames' frames of destination (silence where the buffer
// has nothing yet, and for a hole between samples, which the clock runs through) and
// applies the gain, ramped to each change of mute or volume. The clock starts once
// the first block with samples is being played (queued_blocks blocks later) and is
// anchored at each block's media time less what the device holds ahead of it, or,
// for a block asked for 'late' seconds after it was due, that far into it (at most
// to its end). The end is reported once the block with the last samples has been
// played. Returns true from then on. The output has run dry (on_ran_dry) once a
// block came short of sound after the block with the last samples left the device.
// After a seek (the buffer's serial changed) the
// playout starts over, as at the first block, from where the clock was cued. What a
// block tells the clock and the source carries the serial it read its samples of.
bool PullBlock(AudioSource& source, float* destination, std::size_t frames, std::size_t queued_blocks, Playout& playout,
               double late = 0);

// PullBlock's two halves. No lock of the session's is held across them, so a seek
// may come in between: the block was taken of the sound before it, and tells the
// clock of that sound's epoch, which the seek has closed.
struct TakenBlock {
  std::size_t frames = 0;   // the block's length
  std::size_t filled = 0;   // of them, from the buffer: samples, or a hole's silence
  double start = 0;         // the media time of the first frame filled
  bool drained = false;     // the buffer is finished and empty for the playout's serial
  double clock_before = 0;  // the clock as the block was taken
};
// Fills the block and applies the gain.
TakenBlock TakeBlock(AudioSource& source, float* destination, std::size_t frames, Playout& playout);
// Tells the clock and the source what the block means for them; returns PullBlock's result.
bool TellBlock(AudioSource& source, const TakenBlock& block, std::size_t queued_blocks, Playout& playout,
               double late = 0);
// An output that has played all it was given of the playout's serial and wants
// 'wanted' frames more: marks the buffer dry if it holds fewer and tells the source.
void TellIfDry(AudioSource& source, std::size_t wanted, const Playout& playout);

}  // namespace reel
