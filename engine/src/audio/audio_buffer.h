// Decoded samples on their way from the audio decoder to the audio output:
// interleaved 32-bit float frames, each chunk with the media time of its first frame.
// The decoder blocks while the buffer holds its capacity; a device's output never
// blocks, it takes what there is (an audio device's callback must not wait). The
// null output, which stands in for a device nobody hears, may wait for samples.
// A seek flushes it with a new serial and holds it: the output reads nothing (plays
// silence) until the session releases it, once the picture at the target is there,
// and samples or an end of an older serial are dropped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace reel {

class AudioBuffer {
 public:
  AudioBuffer(int channels, int sample_rate, std::size_t capacity_frames);

  int channels() const { return channels_; }
  int sample_rate() const { return sample_rate_; }

  // Blocks while full; false once aborted. Samples of another serial are dropped.
  bool Push(std::vector<float> samples, double media_time, std::uint64_t serial = 0);
  void Finish(std::uint64_t serial = 0);  // no more samples will come for this serial
  void Abort();   // the session stops: releases a blocked Push
  // A seek: drops what is held and holds the reading side until Release(serial).
  void Flush(std::uint64_t serial);
  void Release(std::uint64_t serial);
  std::uint64_t serial();

  struct ReadResult {
    std::size_t frames = 0;   // frames written to the destination
    double media_time = 0;    // of the first frame written; meaningful when frames > 0
    double end_media_time = 0;  // just after the last frame written; meaningful when frames > 0
    bool drained = false;     // finished and nothing left
  };
  // Copies up to 'frames' frames into destination (room for frames * channels floats),
  // stopping before a chunk that begins more than max_hole seconds after the frames
  // read before it end. Given a serial, it reads nothing (and is not drained) once the
  // buffer has gone on to another: a reader that took the serial before a seek
  // never reads the seek's samples as its own.
  ReadResult Read(float* destination, std::size_t frames,
                  double max_hole = std::numeric_limits<double>::infinity(),
                  std::optional<std::uint64_t> serial = std::nullopt);
  // The media time of the next frame to read; nullopt while the buffer is empty, or
  // holds another serial than the one given.
  std::optional<double> NextMediaTime(std::optional<std::uint64_t> serial = std::nullopt);
  // Blocks until a Read of 'frames' frames would fill them all (or the buffer can
  // take no more before one is read, or is finished), the buffer is aborted, or the
  // reader is released; not while a seek holds it. Returns whether it had to wait.
  bool AwaitFrames(std::size_t frames);
  // AwaitFrames returns at once from now on (the reader stops), until another
  // reader takes over (ReclaimReader), once the released one has stopped.
  void ReleaseReader();
  void ReclaimReader();
  // The reader has played all it was given and finds fewer than 'wanted' frames of
  // 'serial' (the current one; the buffer neither finished nor held by a seek): it
  // stands dry from now until samples come. Returns whether it does.
  bool RanDry(std::size_t wanted, std::uint64_t serial);
  // Whether the reader stands dry in 'serial' (RanDry, and no sample came since).
  bool Dry(std::uint64_t serial);

 private:
  struct Chunk {
    std::vector<float> samples;
    double media_time;
    std::size_t read_frames = 0;
  };

  const int channels_;
  const int sample_rate_;
  const std::size_t capacity_frames_;
  std::mutex mutex_;
  std::condition_variable not_full_;
  std::condition_variable readable_;
  std::deque<Chunk> chunks_;
  std::size_t buffered_frames_ = 0;
  bool finished_ = false;
  bool aborted_ = false;
  bool held_ = false;
  std::uint64_t serial_ = 0;
  bool writer_blocked_ = false;  // a Push waits for room
  std::size_t blocked_frames_ = 0;  // the frames of the chunk it waits with
  // With mutex_ held: a Push waits for room that no read has made yet.
  bool WriterStaysBlocked() const;
  bool reader_released_ = false;
  bool dry_ = false;  // the reader ran dry in serial_ (RanDry)
};

}  // namespace reel
