#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audio_output.h"

namespace reel {
namespace {

// Samples due further than this after where the sound stands leave a hole, played as
// silence: the clock runs through it as through sound, and the pictures with it.
// Closer ones follow at once, and the clock steps over the gap (timestamps rounded
// to a container's unit, a lost frame of a broadcast): a step no longer than this
// leaves no picture too late to be shown (frame_schedule.h's kDropLateness).
constexpr double kHoleTolerance = 0.1;

// Less than this is no move of the clock: a block's own handing over takes some
// microseconds of real time. A wait for a clock time ends at most this late.
constexpr double kClockMoved = 1e-4;

// Fills up to 'frames' frames from the buffer, with silence for the holes between its
// chunks; returns how many, and moves the playout's position past them. start: the
// media time of the first frame filled. Only samples of the playout's serial.
std::size_t Fill(AudioBuffer& buffer, float* destination, std::size_t frames, Playout& playout, double& start) {
  const std::uint64_t serial = playout.serial;
  const auto channels = static_cast<std::size_t>(buffer.channels());
  const double rate = buffer.sample_rate();
  std::size_t filled = 0;
  while (filled < frames) {
    const std::optional<double> next = buffer.NextMediaTime(serial);
    if (!next) break;
    float* at = destination + filled * channels;
    const std::size_t room = frames - filled;
    const double hole_frames = (*next - playout.position) * rate;
    // A hole once begun is filled to its end, across blocks.
    if (hole_frames > (playout.in_hole ? 0.5 : kHoleTolerance * rate)) {
      const std::size_t silent =
          hole_frames >= static_cast<double>(room) ? room : std::max<std::size_t>(1, std::llround(hole_frames));
      std::memset(at, 0, silent * channels * sizeof(float));
      if (filled == 0) start = playout.position;
      playout.position += static_cast<double>(silent) / rate;
      playout.in_hole = true;
      filled += silent;
      continue;
    }
    playout.in_hole = false;
    // Before the first sound, samples behind where it stands were due while the clock
    // ran without them (they came late): they are left out, and the sound joins in.
    if (!playout.sounded && -hole_frames > kHoleTolerance * rate) {
      for (double behind = std::round(-hole_frames); behind > 0;) {
        const auto skip = behind >= static_cast<double>(room) ? room : static_cast<std::size_t>(behind);
        const std::size_t skipped = buffer.Read(at, skip, kHoleTolerance, serial).frames;
        if (skipped == 0) break;
        behind -= static_cast<double>(skipped);
      }
      continue;
    }
    const AudioBuffer::ReadResult read = buffer.Read(at, room, kHoleTolerance, serial);
    if (read.frames == 0) break;
    if (filled == 0) start = read.media_time;
    playout.position = read.end_media_time;
    filled += read.frames;
  }
  return filled;
}

}  // namespace

void TellIfDry(AudioSource& source, std::size_t wanted, const Playout& playout) {
  if (source.on_ran_dry && source.buffer->RanDry(wanted, playout.serial)) source.on_ran_dry();
}

TakenBlock TakeBlock(AudioSource& source, float* destination, std::size_t frames, Playout& playout) {
  const auto channels = static_cast<std::size_t>(source.buffer->channels());
  if (const std::uint64_t serial = source.buffer->serial(); serial != playout.serial) {
    GainRamp gain = playout.gain;  // the volume goes on where it was
    playout = Playout{};
    playout.gain = gain;
    playout.serial = serial;
  }
  TakenBlock block;
  block.frames = frames;
  block.clock_before = source.clock->Now();
  // Before its first block the sound stands where the clock was cued: the media's
  // start, which may lie before the first samples.
  if (!playout.sounded) playout.position = block.clock_before;
  block.start = playout.position;
  block.filled = Fill(*source.buffer, destination, frames, playout, block.start);
  block.drained = source.buffer->Read(destination, 0, kHoleTolerance, playout.serial).drained;
  if (block.filled < frames)
    std::memset(destination + block.filled * channels, 0, (frames - block.filled) * channels * sizeof(float));
  playout.gain.Apply(destination, frames, static_cast<int>(channels), source.buffer->sample_rate(), source.controls->Gain());
  return block;
}

bool TellBlock(AudioSource& source, const TakenBlock& block, std::size_t queued_blocks, Playout& playout, double late) {
  const double block_seconds = static_cast<double>(block.frames) / source.buffer->sample_rate();
  const double latency = static_cast<double>(queued_blocks) * block_seconds;
  // Everything the block tells the clock is of its serial: a seek made since it was
  // taken opened another epoch, and the clock then ignores it.
  const Clock::Epoch epoch = playout.serial;
  if (playout.sounded) ++playout.blocks_since_sound;
  ++playout.blocks_since_last;
  if (block.filled > 0) {
    if (!playout.sounded) playout.first_media_time = block.start;
    playout.sounded = true;
    playout.blocks_since_last = 0;
    playout.end_media_time = playout.position;
    source.clock->Limit(playout.position, epoch);
  }
  // Until the device asks for more than it holds, nothing it was given is heard:
  // a sound server may take its time to wake its sink.
  // The sound is heard then even where the clock already runs without it (sound that
  // came too late for the start): the host still learns that it plays.
  if (playout.sounded && !playout.start_reported && playout.blocks_since_sound >= queued_blocks) {
    if (!source.clock->Started()) source.clock->Start(playout.first_media_time, epoch);
    playout.start_reported = true;
    source.on_started(epoch);
  }
  // Asked for late, the block has played that far, no further than what it holds.
  if (block.filled > 0)
    source.clock->Anchor(block.start - latency + std::max(0.0, std::min(late, playout.position - block.start)), epoch);
  if (block.drained && !playout.drained_reported) {
    if (!playout.sounded) {
      // Nothing to play at all: the clock runs without sound.
      if (!source.clock->Started()) source.clock->Start(epoch);
      if (!playout.start_reported) {
        playout.start_reported = true;
        source.on_started(epoch);
      }
      playout.drained_reported = true;
      source.on_drained(epoch);
    } else if (playout.blocks_since_last > queued_blocks) {
      // The block with the last samples has left the device.
      source.clock->Anchor(playout.end_media_time, epoch);
      playout.drained_reported = true;
      source.on_drained(epoch);
    }
  }
  // The last samples have left the device and there are no more: the sound stands dry.
  if (block.filled < block.frames && playout.sounded && playout.blocks_since_last > queued_blocks)
    TellIfDry(source, 1, playout);
  // The block moved the clock on by more than the time it took to hand over: a wait
  // for a clock time, reckoned from where it stood, would end late.
  if (source.on_clock_moved && source.clock->Now() > block.clock_before + kClockMoved) source.on_clock_moved();
  return playout.drained_reported;
}

bool PullBlock(AudioSource& source, float* destination, std::size_t frames, std::size_t queued_blocks, Playout& playout,
               double late) {
  const TakenBlock block = TakeBlock(source, destination, frames, playout);
  return TellBlock(source, block, queued_blocks, playout, late);
}

}  // namespace reel
