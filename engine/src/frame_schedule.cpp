/*
 * Gives decoded pictures their times and decides when to show them. PictureTimes pairs pictures
 * with packet timestamps, FrameTimeline turns timestamps into a continuous timeline, and
 * ScheduleFrame says whether to wait, drop or present.
 */
#include "frame_schedule.h"

#include <algorithm>
#include <cmath>

namespace reel {
namespace {

constexpr double kDefaultFrameInterval = 1.0 / 25;

bool Sane(double duration) { return std::isfinite(duration) && duration > 0 && duration <= kMaxFrameDuration; }

}  // namespace

FrameTimeline::FrameTimeline(double start, double frame_interval)
    : frame_interval_(Sane(frame_interval) && frame_interval >= 0.001 ? frame_interval : kDefaultFrameInterval),
      next_(std::isfinite(start) ? start : 0) {}

// A missing timestamp, or one too far from the expected time, is replaced by the previous time
// plus its duration.
FrameTimeline::Timed FrameTimeline::Next(std::optional<double> timestamp, double duration) {
  Timed timed{next_, Sane(duration) ? duration : frame_interval_};
  if (timestamp && std::isfinite(*timestamp)) {
    if (std::fabs(*timestamp - next_) <= kMaxTimestampJump) {
      timed.time = *timestamp;
      jump_run_ = 0;
    } else {
      // A far jump is believed only after kJumpConfirmFrames timestamps in a row that follow on
      // from each other; a stray one restarts the run at 1.
      const bool agrees = jump_run_ > 0 && std::fabs(*timestamp - jump_next_) <= kMaxTimestampJump;
      jump_run_ = agrees ? jump_run_ + 1 : 1;
      jump_next_ = *timestamp + timed.duration;
      if (jump_run_ >= kJumpConfirmFrames) {
        timed.time = *timestamp;
        jump_run_ = 0;
      }
    }
  }
  next_ = timed.time + timed.duration;
  return timed;
}

void PictureTimes::Sent(std::optional<std::int64_t> presentation, std::optional<std::int64_t> decoding) {
  // The first packet settles this for good: decoding order is used only if it has a decoding time
  // and no presentation time.
  if (timing_ == Timing::kUndecided)
    timing_ = !presentation && decoding ? Timing::kDecodingOrder : Timing::kPresentation;
  if (timing_ != Timing::kDecodingOrder) return;
  // Packets without a time are queued too, keeping one entry per packet so that later pictures
  // stay paired.
  waiting_.push_back(decoding);
  if (waiting_.size() > kMaxWaiting) waiting_.pop_front();
}

void PictureTimes::Refused() {
  // Takes back the entry of the latest Sent, so it must come before another packet is sent.
  if (timing_ == Timing::kDecodingOrder && !waiting_.empty()) waiting_.pop_back();
}

std::optional<std::int64_t> PictureTimes::Received(std::optional<std::int64_t> best_guess) {
  if (timing_ != Timing::kDecodingOrder || waiting_.empty()) return best_guess;
  const std::optional<std::int64_t> time = waiting_.front();
  waiting_.pop_front();
  return time ? time : best_guess;
}

void PictureTimes::LeftOut(std::uint64_t pictures) {
  for (; pictures > 0 && !waiting_.empty(); --pictures) waiting_.pop_front();
}

FrameDecision ScheduleFrame(double due, double picture_age) {
  if (!std::isfinite(due) || due > kMaxLead) return {FrameAction::kDrop};
  if (due > kDueSlack) return {FrameAction::kWait, BoundedWait(due)};
  // Once picture_age reaches kStalePicture even a late picture is presented, so constant lateness
  // cannot drop every one.
  if (-due > kDropLateness && picture_age < kStalePicture) return {FrameAction::kDrop};
  return {FrameAction::kPresent};
}

double BoundedWait(double seconds) {
  // NaN would pass through std::clamp unchanged.
  if (std::isnan(seconds)) return kMaxWait;
  return std::clamp(seconds, 0.001, kMaxWait);
}

std::size_t PictureQueueLength(std::size_t picture_bytes) {
  if (picture_bytes == 0) return kPictureQueueLength;
  return std::clamp(kPictureQueueBytes / picture_bytes, kMinPictureQueueLength, kPictureQueueLength);
}

}  // namespace reel
