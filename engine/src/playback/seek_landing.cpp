#include "playback/seek_landing.h"

namespace reel {
namespace {

// A time this close past the target is at it: the two come from different sums of seconds.
constexpr double kAtTarget = 1e-6;

}  // namespace

SeekLanding::Verdict SeekLanding::Take(const Packet& packet) {
  if (keyframe_seen_) return Verdict::kGood;
  ++packets_;
  if (!keyframes_marked_) return Verdict::kGood;
  bytes_ += packet.bytes;
  if (packet.video) ++pictures_;
  if (packet.video && packet.keyframe) {
    keyframe_seen_ = true;
    const std::optional<double> shown = packet.pts ? packet.pts : packet.dts;
    return shown && *shown > target_ + kAtTarget ? Verdict::kTooLate : Verdict::kGood;
  }
  // Decoding times only grow: a keyframe after this picture is shown after the target too.
  if (packet.video && packet.dts && *packet.dts > target_ + kAtTarget) return Verdict::kTooLate;
  // Past the bound the keyframe is further on than a group of pictures lasts here, or
  // there are no pictures to wait for: as at the end.
  if (packets_ >= kMaxLandingPackets || bytes_ >= kMaxLandingBytes) return AtEnd();
  return Verdict::kReading;
}

}  // namespace reel
