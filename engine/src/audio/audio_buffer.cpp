/*
 * Hands timed chunks of samples from a writing thread to a reading one under a single mutex. A
 * writer short of room sleeps on not_full_, a reader in AwaitFrames on readable_. The serial keeps
 * seeks apart: Flush sets a new one and holds reading, Release with that serial lets it go on, and
 * a Push or Finish with another serial changes nothing. Abort is final, as nothing resets
 * aborted_.
 */
#include "audio/audio_buffer.h"

#include <algorithm>
#include <cstring>

namespace reel {

AudioBuffer::AudioBuffer(int channels, int sample_rate, std::size_t capacity_frames)
    : channels_(channels), sample_rate_(sample_rate), capacity_frames_(capacity_frames) {}

bool AudioBuffer::Push(std::vector<float> samples, double media_time, std::uint64_t serial) {
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels_);
  if (frames == 0) return true;
  std::unique_lock lock(mutex_);
  // An empty buffer takes any chunk, so one larger than the capacity cannot block forever.
  const auto room = [&] {
    // With a capacity of 1000 frames and 600 buffered, a chunk of 500 waits until 500 or fewer are
    // left. A new serial or an abort also ends the wait, so a seek or a stop frees the writer.
    return aborted_ || serial != serial_ || buffered_frames_ == 0 || buffered_frames_ + frames <= capacity_frames_;
  };
  if (!room()) {
    // A reader waiting for more than there is must not wait for this chunk.
    writer_blocked_ = true;
    blocked_frames_ = frames;
    readable_.notify_all();
    // Waiting gives up the mutex, so the flag and the chunk's size must be set by now for the
    // reader to see them.
    not_full_.wait(lock, room);
    writer_blocked_ = false;
  }
  if (aborted_) return false;
  // A chunk from before a seek is dropped but reported as taken, because false tells the writer to
  // stop for good.
  if (serial != serial_) return true;
  chunks_.push_back(Chunk{std::move(samples), media_time});
  buffered_frames_ += frames;
  dry_ = false;
  readable_.notify_all();
  return true;
}

void AudioBuffer::Finish(std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  // A late end from before a seek must not mark the new serial as finished, or Read would report
  // it drained too early.
  if (serial == serial_) finished_ = true;
  readable_.notify_all();
}

void AudioBuffer::Flush(std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  serial_ = serial;
  finished_ = false;
  held_ = true;
  dry_ = false;
  chunks_.clear();
  buffered_frames_ = 0;
  // Wakes a blocked Push, which finds its serial outdated and drops its chunk.
  not_full_.notify_all();
}

void AudioBuffer::Release(std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  // After two quick seeks, Release for the first must not end the hold of the second.
  if (serial == serial_) held_ = false;
  readable_.notify_all();
}

std::uint64_t AudioBuffer::serial() {
  std::lock_guard lock(mutex_);
  return serial_;
}

void AudioBuffer::Abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  chunks_.clear();
  buffered_frames_ = 0;
  not_full_.notify_all();
  readable_.notify_all();
}

bool AudioBuffer::AwaitFrames(std::size_t frames) {
  std::unique_lock lock(mutex_);
  const auto readable = [&] {
    // While a seek holds the buffer nothing can be read, however much is there.
    return aborted_ || reader_released_ || (!held_ && (buffered_frames_ >= frames || WriterStaysBlocked() || finished_));
  };
  if (readable()) return false;
  readable_.wait(lock, readable);
  return true;
}

// A writer woken by the read that made room for it may not have run yet: it does not
// stay blocked, and what it brings is worth waiting for.
bool AudioBuffer::WriterStaysBlocked() const {
  // With a capacity of 1000, 800 buffered and 400 waiting, the writer stays blocked. Once 300 are
  // read, 500 + 400 fits and it is about to push, though writer_blocked_ is still set.
  return writer_blocked_ && buffered_frames_ != 0 && buffered_frames_ + blocked_frames_ > capacity_frames_;
}

void AudioBuffer::ReleaseReader() {
  std::lock_guard lock(mutex_);
  reader_released_ = true;
  readable_.notify_all();
}

void AudioBuffer::ReclaimReader() {
  std::lock_guard lock(mutex_);
  reader_released_ = false;
}

bool AudioBuffer::RanDry(std::size_t wanted, std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  // A blocked writer already has samples at hand, so the reader is not dry, only about to be
  // served.
  if (serial != serial_ || aborted_ || reader_released_ || held_ || finished_ || writer_blocked_ ||
      buffered_frames_ >= wanted)
    return false;
  dry_ = true;
  return true;
}

bool AudioBuffer::Dry(std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  // Finish and Release leave dry_ as it is, so the end of the stream has to be checked here.
  return dry_ && serial == serial_ && !finished_ && !held_;
}

std::optional<double> AudioBuffer::NextMediaTime(std::optional<std::uint64_t> serial) {
  std::lock_guard lock(mutex_);
  if (held_ || chunks_.empty() || (serial && *serial != serial_)) return std::nullopt;
  const Chunk& chunk = chunks_.front();
  // A chunk at 2.0 seconds with 4800 frames read at 48000 Hz continues at 2.1.
  return chunk.media_time + static_cast<double>(chunk.read_frames) / sample_rate_;
}

AudioBuffer::ReadResult AudioBuffer::Read(float* destination, std::size_t frames, double max_hole,
                                          std::optional<std::uint64_t> serial) {
  ReadResult result;
  std::lock_guard lock(mutex_);
  if (serial && *serial != serial_) return result;
  if (held_) return result;
  const auto channels = static_cast<std::size_t>(channels_);
  while (result.frames < frames && !chunks_.empty()) {
    Chunk& chunk = chunks_.front();
    // Applies only between chunks once something is copied, so a hole never stops the first one.
    // With max_hole 0.1, frames ending at 2.0 and a chunk at 2.5, the chunk is left for the next
    // call.
    if (result.frames > 0 && chunk.read_frames == 0 && chunk.media_time - result.end_media_time > max_hole) break;
    const std::size_t available = chunk.samples.size() / channels - chunk.read_frames;
    const std::size_t take = std::min(available, frames - result.frames);
    if (result.frames == 0)
      result.media_time = chunk.media_time + static_cast<double>(chunk.read_frames) / sample_rate_;
    std::memcpy(destination + result.frames * channels, chunk.samples.data() + chunk.read_frames * channels,
                take * channels * sizeof(float));
    chunk.read_frames += take;
    result.frames += take;
    result.end_media_time = chunk.media_time + static_cast<double>(chunk.read_frames) / sample_rate_;
    if (chunk.read_frames * channels == chunk.samples.size()) chunks_.pop_front();
  }
  // Keeps the count equal to the unread frames in chunks_, on which the writer's room depends.
  buffered_frames_ -= result.frames;
  if (result.frames > 0) not_full_.notify_all();
  result.drained = aborted_ || (finished_ && chunks_.empty());
  return result;
}

}  // namespace reel
