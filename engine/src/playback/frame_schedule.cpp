/*
 * Puts a stream's frames on one playback timeline and decides what becomes of each against the
 * clock. Next dates a frame by its timestamp or by the previous frame's end, and takes a confirmed
 * jump's offset from the shared, locked TimestampJumps. PictureTimes works on raw timestamps: Sent
 * queues the packets' times and Received hands them to the pictures, while Refused and LeftOut
 * must account for pictures that never come, or later ones get times too early. ScheduleFrame
 * keeps no state.
 */
#include "playback/frame_schedule.h"

#include <algorithm>
#include <cmath>

namespace reel {
namespace {

constexpr double kDefaultFrameInterval = 1.0 / 25;

bool Sane(double duration) { return std::isfinite(duration) && duration > 0 && duration <= kMaxFrameDuration; }

}  // namespace

// Searches only the jumps this stream has not passed yet, so a second jump of the same size is not
// taken for the first. A match moves crossed beyond it and beyond any skipped; without one the
// proposal is recorded for the streams that follow.
double TimestampJumps::Cross(std::size_t& crossed, double jump, double offset) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = crossed; i < jumps_.size(); ++i) {
    if (std::fabs(jumps_[i].jump - jump) <= kSameJump) {
      crossed = i + 1;
      return jumps_[i].offset;
    }
  }
  jumps_.push_back(Jump{jump, offset});
  crossed = jumps_.size();
  return offset;
}

void TimestampJumps::Reach(double end) {
  std::lock_guard lock(mutex_);
  reach_ = std::max(reach_, end);
}

std::optional<double> TimestampJumps::MovedReach() const {
  std::lock_guard lock(mutex_);
  if (jumps_.empty()) return std::nullopt;
  return reach_;
}

FrameTimeline::FrameTimeline(double start, double frame_interval, double span, TimestampJumps* jumps)
    : frame_interval_(Sane(frame_interval) && frame_interval >= 0.001 ? frame_interval : kDefaultFrameInterval),
      next_(std::isfinite(start) ? start : 0),
      first_until_(std::isfinite(span) && span > kMaxTimestampJump ? span : kMaxTimestampJump),
      jumps_(jumps) {}

// The first timestamp may lie anywhere in the media: one stream may begin long after
// another, or before where the container says the media starts.
bool FrameTimeline::Believed(double time) const {
  // The first timestamp may lie up to first_until_ away on either side; after it the window is 0.1
  // s back and 10 s ahead.
  if (first_) return std::fabs(time - next_) <= first_until_;
  return time >= next_ - kMaxTimestampBacktrack && time <= next_ + kMaxTimestampJump;
}

FrameTimeline::Timed FrameTimeline::Next(std::optional<double> timestamp, double duration) {
  Timed timed{next_, Sane(duration) ? duration : frame_interval_};
  if (timestamp && std::isfinite(*timestamp)) {
    const double time = *timestamp + offset_;
    if (Believed(time)) {
      timed.time = time;
      jump_run_ = 0;
    } else {
      const bool agrees =
          jump_run_ > 0 && time >= jump_next_ - kMaxTimestampBacktrack && time <= jump_next_ + kMaxTimestampJump;
      // With next_ at 5 and frames of 0.04 s, timestamps 100, 100.04 and 100.08 set jump_size_ to
      // 95. The first two are placed at 5 and 5.04; the third confirms the jump, offset_ becomes
      // -95 and it lands on 5.08.
      if (!agrees) jump_size_ = time - next_;
      jump_run_ = agrees ? jump_run_ + 1 : 1;
      jump_next_ = time + timed.duration;
      if (jump_run_ >= kJumpConfirmFrames) {
        // The first frame past the jump took the place where the stream was heading;
        // the ones after it keep their distances from it.
        const double offset = offset_ - jump_size_;
        offset_ = jumps_ != nullptr ? jumps_->Cross(crossed_, jump_size_, offset) : offset;
        timed.time = *timestamp + offset_;
        jump_run_ = 0;
      }
    }
    first_ = false;
  }
  next_ = timed.time + timed.duration;
  if (jumps_ != nullptr) jumps_->Reach(next_);
  return timed;
}

std::optional<std::int64_t> PictureTimes::Sent(std::optional<std::int64_t> presentation,
                                               std::optional<std::int64_t> decoding) {
  if (timing_ == Timing::kUndecided)
    timing_ = !presentation && decoding ? Timing::kDecodingOrder : Timing::kPresentation;
  if (timing_ != Timing::kDecodingOrder) return std::nullopt;
  // A missing decoding time is queued as well, so that entries and packets stay one to one.
  waiting_.push_back(decoding);
  if (waiting_.size() > kMaxWaiting) waiting_.pop_front();
  const std::int64_t mark = next_mark_++;
  if (!received_any_) {
    before_first_.push_back(mark);
    if (before_first_.size() > kMaxWaiting) before_first_.pop_front();
  }
  return mark;
}

void PictureTimes::Refused() {
  if (timing_ != Timing::kDecodingOrder) return;
  if (!waiting_.empty()) waiting_.pop_back();
  if (!received_any_ && !before_first_.empty() && before_first_.back() == next_mark_ - 1) before_first_.pop_back();
}

// Say marks 0 to 4 went in before picture 0 came out, and the next picture is 4, at depth 1. Of
// marks 1, 2 and 3 one may still come, so the times of 1 and 2 go and picture 4 takes that of 3.
void PictureTimes::DropNeverGiven(std::int64_t own_mark, int reordering_depth) {
  const auto own = std::find(before_first_.begin(), before_first_.end(), own_mark);
  if (own != before_first_.end()) before_first_.erase(own);
  // Marks are sent in rising order, so those before own_mark lead the list.
  const auto held = static_cast<std::size_t>(
      std::lower_bound(before_first_.begin(), before_first_.end(), own_mark) - before_first_.begin());
  const auto depth = static_cast<std::size_t>(std::clamp(reordering_depth, 0, kMaxReorderingDepth));
  for (std::size_t never = held > depth ? held - depth : 0; never > 0; --never) {
    before_first_.pop_front();
    if (!waiting_.empty()) waiting_.pop_front();
  }
}

std::optional<std::int64_t> PictureTimes::Received(std::optional<std::int64_t> best_guess,
                                                   std::optional<std::int64_t> own_mark, int reordering_depth) {
  if (timing_ != Timing::kDecodingOrder) return best_guess;
  received_any_ = true;
  // A decoder that dates its pictures itself gives back no mark of ours.
  if (own_mark && (*own_mark < 0 || *own_mark >= next_mark_)) own_mark.reset();
  if (own_mark && !before_first_.empty()) DropNeverGiven(*own_mark, reordering_depth);
  // FFmpeg's guess of a marked stream's picture is made of the marks.
  if (own_mark) best_guess.reset();
  if (waiting_.empty()) return best_guess;
  const std::optional<std::int64_t> time = waiting_.front();
  waiting_.pop_front();
  return time ? time : best_guess;
}

void PictureTimes::LeftOut(std::uint64_t pictures) {
  for (; pictures > 0 && !waiting_.empty(); --pictures) waiting_.pop_front();
}

FrameDecision ScheduleFrame(double due, double picture_age) {
  // Tested first because NaN fails the later comparisons and would end as kPresent.
  if (!std::isfinite(due) || due > kMaxLead) return {FrameAction::kDrop};
  if (due > kDueSlack) return {FrameAction::kWait, BoundedWait(due)};
  // A frame 0.2 s late is dropped if the picture changed 0.1 s ago, but shown if that was 0.3 s
  // ago.
  if (-due > kDropLateness && picture_age < kStalePicture) return {FrameAction::kDrop};
  return {FrameAction::kPresent};
}

double BoundedWait(double seconds) {
  // std::clamp would hand NaN back unchanged.
  if (std::isnan(seconds)) return kMaxWait;
  return std::clamp(seconds, 0.001, kMaxWait);
}

// Pictures of 4 MiB give 4, those of 1 MiB the upper bound 5, and those of 24 MiB a quotient of 0
// that is raised to 1.
std::size_t PictureQueueLength(std::size_t picture_bytes) {
  if (picture_bytes == 0) return kPictureQueueLength;
  return std::clamp(kPictureQueueBytes / picture_bytes, kMinPictureQueueLength, kPictureQueueLength);
}

}  // namespace reel
