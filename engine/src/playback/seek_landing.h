// Where a seek into the file landed, as the packets read after it tell. A demuxer
// without an index of keyframes (MPEG-TS, MPEG-PS) finds a time by its packets' own
// times and lands on the packet there, which is seldom a keyframe: nothing from there
// decodes until the next keyframe, which may lie seconds past the target. The reader
// then seeks again from further back, until the first keyframe read lies at or
// before the target.
#pragma once

#include <cstddef>
#include <optional>

namespace reel {

// At most this much is read after a seek to learn where it landed: pictures without
// a keyframe up to there are too late, and without pictures the reading goes on.
inline constexpr std::size_t kMaxLandingPackets = 4096;
inline constexpr std::size_t kMaxLandingBytes = std::size_t{32} << 20;
// The first step back from a landing past the keyframe, in seconds; each next
// step is twice the one before.
inline constexpr double kFirstLandingStepBack = 1.0;

class SeekLanding {
 public:
  // Seconds of the file's own timestamps. Where the file marks no keyframes (or
  // plays no pictures) there are none to look for: the landing is good once
  // anything is read.
  explicit SeekLanding(double target, bool keyframes_marked = true)
      : target_(target), keyframes_marked_(keyframes_marked) {}

  enum class Verdict {
    kReading,  // not known yet: read the next packet
    kGood,     // play from here (the keyframe is at or before the target, or there is no telling)
    kTooLate,  // the first keyframe lies past the target: seek again from earlier
  };
  struct Packet {
    bool video = false;
    bool keyframe = false;
    std::optional<double> pts;  // seconds
    std::optional<double> dts;
    std::size_t bytes = 0;
  };
  // Takes the next packet read after the seek.
  Verdict Take(const Packet& packet);
  // The file ended before the landing was known: pictures without a keyframe
  // before them are too late; without pictures, there is none to wait for. Nothing
  // at all is too late too: the seek landed past where the data ends (an index that
  // lists what a cut file lost), which the frames before it tell.
  Verdict AtEnd() const {
    return packets_ == 0 || (pictures_ > 0 && !keyframe_seen_) ? Verdict::kTooLate : Verdict::kGood;
  }
  // Whether that packet is kept to be played: a picture before the first keyframe
  // is not, since no decoder can make anything of it.
  bool Keeps(const Packet& packet) const { return !keyframes_marked_ || !packet.video || keyframe_seen_; }

 private:
  double target_;
  bool keyframes_marked_;
  bool keyframe_seen_ = false;
  std::size_t pictures_ = 0;
  std::size_t packets_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace reel
