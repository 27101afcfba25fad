// The packets read ahead of the decoders, one queue per stream behind one budget.
// The reader waits only while the queues together hold too many bytes, or while
// every stream already has enough to go on: a stream whose packets lie far behind
// the other's in the file is still fed, where a full queue of the other stream would
// have stopped the reader and starved it.
//
// Nor does the byte budget starve a decoder: while a stream's queue is empty the
// reader goes on past it, to the budget's starved_bytes, so that stream's packets,
// later in the file, come. A file muxed badly may keep one stream tens of seconds
// behind the other for its whole length, and players read far ahead for it (mpv's
// reader up to 150 MiB by default, Chromium's 150 MB of video), so the bound is as
// generous; it is still a bound, for memory's sake.
//
// Past it a starved stream is cut short: its decoder gets its end, as though the
// stream ended there, and its packets are dropped until the next seek. Waiting on
// would stall the playback for good: the reader waits for room, the starved decoder
// for packets, the other decoder for the pictures or sound to go out, and the
// clock, which waits for the starved stream's sound or pictures, never moves. Cut,
// the stream's end lets the clock run on with the other stream (or the system
// clock), and that stream's decoder makes room again. Whether the stream merely
// ended early (sound that stops at 10 s of a 60 s video) or lies too far behind is
// told only by what the reader meets later: a packet of a cut stream (CutShort)
// means the latter, and the session lets that stream leave the playback with an
// error saying why; after one that ended there is none, and nothing is reported.
//
// The cut comes only once the playback cannot move without the stream: its decoder
// waits for packets, and the Stalled check it waits with says that what it feeds
// stands still (the sound's output has played all it was given, or the clock waits
// for the stream's first sound); a decoder that gives no check stands still
// whenever it waits. An empty queue alone says nothing: a sound decoder that keeps
// up empties its queue as each packet comes, while half a second of its sound still
// plays, and pictures that carry more than the allowance in that half second (raw
// or lossless UHD video) would have their sound, stored in place, cut at random.
// What the cut waits for is a state the playback stays in until packets come (a
// decoder with nothing to decode, an output with nothing to play), never a clock's
// reading: a pause or a slow machine changes when it comes, never whether. The
// reader looks again whenever that state may have changed: a decoder begins to
// wait, or the session tells it (Recheck).
//
// A stream whose decoder left (Close) takes no more packets.
//
// A seek flushes the queues without ending anyone: the queues take the seek's
// serial, drop what they hold, and from then on take only packets read for it; each
// decoder learns its stream's end once per serial, and a reader that reached the
// end waits for the next serial. A cut lasts until the next serial.
//
// Enough is measured in time wherever the packets tell how long they play: a count
// would read a slide show of one picture a second (and all the sound beside it)
// many seconds ahead, and a 60 fps stream less than half a second. Packets that do
// not tell their duration are counted instead.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "media/ffmpeg.h"
#include "playback/packet_budget.h"

namespace reel {

class PacketQueues {
 public:
  // streams queues, numbered from 0.
  PacketQueues(int streams, PacketBudget budget);

  // Reader: blocks until the budget allows one more packet, cutting short the
  // starved streams once their allowance is spent; false once aborted.
  bool WaitForRoom();
  // Whether the budget allows one more packet now.
  bool HasRoom() const;
  // Whether the playback stands still until the stream's next packet, for the
  // queues' current serial. Asked on the reader's thread, under the queues' lock,
  // only while the stream's decoder waits in Take: it may read what that decoder
  // keeps, and take no lock that is held while calling into the queues.
  using Stalled = std::function<bool(std::uint64_t serial)>;

  // seconds: how long the packet plays, 0 when unknown; serial: that of the seek the
  // reader read it after (a packet of an older one is dropped). False once aborted.
  bool Push(int stream, PacketPtr packet, double seconds, std::uint64_t serial = 0);
  struct Taken {
    PacketPtr packet;  // null: the stream's end for this serial
    std::uint64_t serial;
  };
  // Decoder: blocks until a packet comes, or the end of the stream for the current
  // serial (handed out once per serial); nullopt once aborted or the stream closed.
  // 'stalled' (none: always) says whether the stream may be cut while this waits.
  std::optional<Taken> Take(int stream, const Stalled* stalled = nullptr);
  // What a waiting decoder's Stalled check sees may have changed: a reader out of
  // room looks again.
  void Recheck();
  // The stream's decoder left: what it holds is dropped, and so is what comes for it.
  void Close(int stream);
  // Whether the stream was cut short in this serial (and its decoder is still there):
  // a packet pushed for it is dropped.
  bool CutShort(int stream) const;
  // Closes the stream if it is still cut short in 'serial', the current one (a seek
  // since lifted the cut); whether it did.
  bool CloseIfCut(int stream, std::uint64_t serial);
  // The reader is done with this serial: the decoders drain what is left.
  void Finish(std::uint64_t serial = 0);
  void Abort();   // the session stops: releases everyone, drops what is held
  // A seek: drops what the open streams hold and takes packets of 'serial' only.
  void Flush(std::uint64_t serial);
  std::uint64_t serial() const;
  // Reader: blocks until the serial is no longer 'seen'; false once aborted.
  bool WaitForSerialAfter(std::uint64_t seen);

  std::size_t bytes() const;
  const PacketBudget& budget() const { return budget_; }

 private:
  struct Entry {
    PacketPtr packet;
    std::size_t bytes;
    double seconds;
  };
  struct Queue {
    std::deque<Entry> entries;
    bool closed = false;
    bool cut = false;           // cut short at the starved allowance, until the next serial
    double seconds = 0;         // of the entries whose duration is known
    std::size_t untimed = 0;    // entries whose duration is not known
    std::optional<std::uint64_t> end_taken;  // the serial whose end Take handed out
    bool taker_waits = false;   // its decoder waits in Take ...
    const Stalled* stalled = nullptr;  // ... with this check, if it gave one
  };
  bool HasRoomLocked() const;
  void CutStarvedLocked();
  bool StandsStillLocked(const Queue& queue) const;
  void ClearLocked(Queue& queue);
  void CloseLocked(Queue& queue);
  // Waits for packets: neither gone nor cut short.
  static bool Open(const Queue& queue) { return !queue.closed && !queue.cut; }

  const PacketBudget budget_;
  mutable std::mutex mutex_;  // guards all below; taken inside no other lock of this object; takes only what a Stalled check takes
  std::condition_variable room_;
  std::condition_variable packets_;
  std::vector<Queue> queues_;
  std::size_t bytes_ = 0;
  bool finished_ = false;
  bool aborted_ = false;
  std::uint64_t serial_ = 0;
};

// Packets at the head of a stream that come without a time (Matroska blocks before
// the cluster's zero, to which FFmpeg's reader gives none) are held until the
// stream's first packet with a time, and then dated back from it, each by its own
// duration or else one frame interval: they play before it, as the file meant,
// rather than in its place. Within bounds: beyond them the packets go on as they are.
// A seek (a packet or an end of a new serial) drops what is held from before it,
// which the decoder, flushed, must never be given, and the stream's head starts over:
// where the reading goes on from may be untimed too.
inline constexpr std::size_t kMaxLeadingPackets = 256;
inline constexpr std::size_t kMaxLeadingBytes = 8 * 1024 * 1024;

class LeadingPackets {
 public:
  // In the stream's time base: one frame interval, and the longest a packet may last.
  LeadingPackets(std::int64_t interval, std::int64_t max_duration);

  // Takes the stream's next packet, read after that serial's seek; returns the
  // packets to decode now, in order.
  std::vector<PacketPtr> Take(PacketPtr packet, std::uint64_t serial = 0);
  // At the end of the serial's packets: what is still held of it, undated.
  std::vector<PacketPtr> Release(std::uint64_t serial = 0);

 private:
  // A new serial: what was held before it goes.
  void StartOver(std::uint64_t serial);

  const std::int64_t interval_;
  const std::int64_t max_duration_;
  bool through_ = false;  // a packet with a time has come, or the bounds were reached
  std::vector<PacketPtr> held_;
  std::size_t held_bytes_ = 0;
  std::uint64_t serial_ = 0;  // of the packets held
};

}  // namespace reel
