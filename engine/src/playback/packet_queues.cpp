/*
 * Passes packets from a reader to the streams' decoders, and dates untimed packets at a stream's
 * head. The reader's side is WaitForRoom, Push and Finish, the decoder's is Take, and one mutex
 * guards what they share. The reader waits on room_, the decoders on packets_, so a change to what
 * either side waits for has to notify the matching one. A serial ties packets, ends and cuts to a
 * seek, and Flush moves the queues to a new one. LeadingPackets has no lock and starts over when a
 * call brings another serial.
 */
#include "playback/packet_queues.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace reel {

namespace {

// A starved stream's allowance is never less than the budget itself.
PacketBudget Checked(PacketBudget budget) {
  budget.starved_bytes = std::max(budget.starved_bytes, budget.max_bytes);
  return budget;
}

}  // namespace

PacketQueues::PacketQueues(int streams, PacketBudget budget)
    : budget_(Checked(budget)), queues_(static_cast<std::size_t>(std::max(streams, 0))) {}

// The order matters: starved_bytes stops the reader even for a starved stream, starvation then
// overrides max_bytes, and only below that does having enough count. The limits are tested before
// a packet is added, so the last one may carry bytes_ past them.
bool PacketQueues::HasRoomLocked() const {
  // With every decoder gone the reader only runs to the end, dropping what it reads.
  if (std::none_of(queues_.begin(), queues_.end(), Open)) return true;
  if (bytes_ >= budget_.starved_bytes) return false;
  const bool starved =
      std::any_of(queues_.begin(), queues_.end(), [](const Queue& queue) { return Open(queue) && queue.entries.empty(); });
  if (starved) return true;
  if (bytes_ >= budget_.max_bytes) return false;
  return std::any_of(queues_.begin(), queues_.end(), [&](const Queue& queue) {
    return Open(queue) && queue.seconds < budget_.enough_seconds && queue.untimed < budget_.enough_untimed;
  });
}

// A starved stream's decoder waits for packets, and what it feeds cannot move on
// without them.
bool PacketQueues::StandsStillLocked(const Queue& queue) const {
  return queue.taker_waits && (queue.stalled == nullptr || (*queue.stalled)(serial_));
}

// The reader is out of room: a stream still starved now, which the playback waits
// for, has its packets further on than the allowance reaches.
void PacketQueues::CutStarvedLocked() {
  if (finished_ || bytes_ < budget_.starved_bytes) return;
  bool cut = false;
  for (Queue& queue : queues_) {
    if (!Open(queue) || !queue.entries.empty() || !StandsStillLocked(queue)) continue;
    queue.cut = true;
    cut = true;
  }
  if (cut) packets_.notify_all();
}

bool PacketQueues::CutShort(int stream) const {
  std::lock_guard lock(mutex_);
  if (stream < 0 || static_cast<std::size_t>(stream) >= queues_.size()) return false;
  const Queue& queue = queues_[static_cast<std::size_t>(stream)];
  return queue.cut && !queue.closed;
}

// Test and close share one lock, so a Flush cannot lift the cut in between and have the stream
// closed all the same.
bool PacketQueues::CloseIfCut(int stream, std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  if (stream < 0 || static_cast<std::size_t>(stream) >= queues_.size() || serial != serial_) return false;
  Queue& queue = queues_[static_cast<std::size_t>(stream)];
  if (!queue.cut || queue.closed) return false;
  CloseLocked(queue);
  return true;
}

void PacketQueues::ClearLocked(Queue& queue) {
  for (const Entry& entry : queue.entries) bytes_ -= entry.bytes;
  queue.entries.clear();
  queue.seconds = 0;
  queue.untimed = 0;
}

void PacketQueues::Close(int stream) {
  std::lock_guard lock(mutex_);
  if (stream < 0 || static_cast<std::size_t>(stream) >= queues_.size()) return;
  CloseLocked(queues_[static_cast<std::size_t>(stream)]);
}

void PacketQueues::CloseLocked(Queue& queue) {
  // Nothing resets this: unlike a cut, a close outlasts Flush.
  queue.closed = true;
  ClearLocked(queue);
  room_.notify_all();
  packets_.notify_all();
}

bool PacketQueues::HasRoom() const {
  std::lock_guard lock(mutex_);
  return !aborted_ && HasRoomLocked();
}

bool PacketQueues::WaitForRoom() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] {
    if (aborted_ || HasRoomLocked()) return true;
    // Runs again at each wake-up, such as when a decoder begins to wait. A cut frees no bytes
    // itself; it lets the playback move on, so that another decoder's Take can.
    CutStarvedLocked();
    return HasRoomLocked();
  });
  return !aborted_;
}

bool PacketQueues::Push(int stream, PacketPtr packet, double seconds, std::uint64_t serial) {
  if (!(seconds > 0)) seconds = 0;  // unknown, however it was put
  std::lock_guard lock(mutex_);
  // A packet from before the seek is dropped but reported as success, so the reader carries on.
  if (serial != serial_) return !aborted_;
  if (aborted_ || finished_) return false;
  Queue& queue = queues_.at(static_cast<std::size_t>(stream));
  if (!Open(queue)) return true;
  // Kept in the entry so that exactly this much is subtracted later.
  const std::size_t bytes = static_cast<std::size_t>(std::max(packet->size, 0)) + sizeof(AVPacket) + sizeof(Entry);
  queue.entries.push_back(Entry{std::move(packet), bytes, seconds});
  queue.seconds += seconds;
  if (seconds == 0) ++queue.untimed;
  bytes_ += bytes;
  // The decoders share this condition, so waking a single waiter could pick the wrong stream's.
  packets_.notify_all();
  return true;
}

std::optional<PacketQueues::Taken> PacketQueues::Take(int stream, const Stalled* stalled) {
  std::unique_lock lock(mutex_);
  Queue& queue = queues_.at(static_cast<std::size_t>(stream));
  const auto ready = [&] {
    // Queued packets go out before the end. Once end_taken equals serial_, the end no longer
    // counts and a further Take waits for Flush, Close or Abort.
    return aborted_ || queue.closed || !queue.entries.empty() ||
           ((finished_ || queue.cut) && queue.end_taken != serial_);
  };
  if (!ready()) {
    // A reader out of room may cut this stream now.
    queue.taker_waits = true;
    // The reader calls through this pointer while the wait lasts, so the caller's check must live
    // until Take returns.
    queue.stalled = stalled;
    room_.notify_all();
    packets_.wait(lock, ready);
    queue.taker_waits = false;
    queue.stalled = nullptr;
  }
  if (aborted_ || queue.closed) return std::nullopt;
  if (queue.entries.empty()) {
    queue.end_taken = serial_;
    return Taken{nullptr, serial_};
  }
  Entry entry = std::move(queue.entries.front());
  queue.entries.pop_front();
  // Durations are summed and taken away in the same order, so rounding never leaves
  // an empty queue with a few seconds to its name.
  queue.seconds = queue.entries.empty() ? 0 : queue.seconds - entry.seconds;
  if (entry.seconds == 0) --queue.untimed;
  bytes_ -= entry.bytes;
  room_.notify_all();
  return Taken{std::move(entry.packet), serial_};
}

void PacketQueues::Recheck() {
  std::lock_guard lock(mutex_);  // a reader between its look and its wait is not missed
  room_.notify_all();
}

void PacketQueues::Finish(std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  if (serial != serial_) return;
  finished_ = true;
  packets_.notify_all();
}

void PacketQueues::Flush(std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  // end_taken needs no reset as long as the new serial differs: it then no longer matches, and the
  // new end can be handed out.
  serial_ = serial;
  finished_ = false;
  for (Queue& queue : queues_) {
    ClearLocked(queue);
    queue.cut = false;
  }
  room_.notify_all();
  packets_.notify_all();
}

std::uint64_t PacketQueues::serial() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

bool PacketQueues::WaitForSerialAfter(std::uint64_t seen) {
  std::unique_lock lock(mutex_);
  // Waits on room_ too, so Flush must notify it even when no room was gained.
  room_.wait(lock, [&] { return aborted_ || serial_ != seen; });
  return !aborted_;
}

void PacketQueues::Abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  for (Queue& queue : queues_) {
    queue.entries.clear();
    queue.seconds = 0;
    queue.untimed = 0;
  }
  bytes_ = 0;
  room_.notify_all();
  packets_.notify_all();
}

std::size_t PacketQueues::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

// An interval of at least 1 makes each dated packet strictly earlier than the one after it.
LeadingPackets::LeadingPackets(std::int64_t interval, std::int64_t max_duration)
    : interval_(std::max<std::int64_t>(interval, 1)), max_duration_(std::max(max_duration, interval_)) {}

void LeadingPackets::StartOver(std::uint64_t serial) {
  if (serial == serial_) return;
  serial_ = serial;
  through_ = false;
  held_.clear();
  held_bytes_ = 0;
}

std::vector<PacketPtr> LeadingPackets::Release(std::uint64_t serial) {
  StartOver(serial);
  through_ = true;
  held_bytes_ = 0;
  return std::exchange(held_, {});
}

std::vector<PacketPtr> LeadingPackets::Take(PacketPtr packet, std::uint64_t serial) {
  StartOver(serial);
  if (through_) {
    std::vector<PacketPtr> now;
    now.push_back(std::move(packet));
    return now;
  }
  const std::int64_t stamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
  const auto bytes = static_cast<std::size_t>(std::max(packet->size, 0));
  // An untimed packet beyond the bounds falls through: the held ones go out undated, followed by
  // it.
  if (stamp == AV_NOPTS_VALUE && held_.size() < kMaxLeadingPackets && held_bytes_ + bytes <= kMaxLeadingBytes) {
    held_.push_back(std::move(packet));
    held_bytes_ += bytes;
    return {};
  }
  // Each step is at most max_duration_, so dating back stays far from the type's limits.
  const std::int64_t reach = static_cast<std::int64_t>(held_.size()) * max_duration_;
  // Keeps the subtraction below above the type's minimum, which is also AV_NOPTS_VALUE, so no
  // computed time reads as missing.
  if (stamp != AV_NOPTS_VALUE && stamp > std::numeric_limits<std::int64_t>::min() + reach) {
    std::int64_t time = stamp;
    // Walks from the newest back. With interval_ 40 and max_duration_ 1000, held durations 20 and
    // 0 before a stamp of 100 give the second packet 60 and the first 40.
    for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
      const std::int64_t duration = (*held)->duration;
      time -= duration > 0 && duration <= max_duration_ ? duration : interval_;
      (*held)->pts = (*held)->dts = time;
    }
  }
  std::vector<PacketPtr> now = Release(serial);
  now.push_back(std::move(packet));
  return now;
}

}  // namespace reel
