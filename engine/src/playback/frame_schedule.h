// When each video frame is shown. Times and durations come from the file, so none
// is taken as it is: the decoder's side (FrameTimeline) gives every frame a time and
// a duration within sane bounds of the ones before it, and the presenter's side
// (ScheduleFrame) turns a frame's time against the clock into a bounded wait, the
// picture, or a skip; PictureTimes gives each decoded picture its timestamp, and
// FrameSkipping counts what a decoder behind the clock leaves out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace reel {

// The longest a frame lasts, and the furthest a timestamp may jump from where the
// stream was heading, forwards or back, before the file is no longer believed.
// Forwards a stream may pause (a hole in the sound, a still picture); backwards
// only by what timestamps rounded to a container's unit wander.
inline constexpr double kMaxFrameDuration = 10.0;
inline constexpr double kMaxTimestampJump = 10.0;
inline constexpr double kMaxTimestampBacktrack = 0.1;
// A timestamp jump is believed once this many frames in a row agree on it (a real
// discontinuity, as when streams were joined); a lone wild timestamp is not.
inline constexpr int kJumpConfirmFrames = 3;
// Two streams' jumps this close to each other are the same discontinuity.
inline constexpr double kSameJump = 2.0;

// Where the played streams' timestamps jumped (files joined end to end, a chained
// Ogg, a clock reset in a broadcast), shared by their timelines: playback time runs
// on across a jump, and every stream crossing the same jump is moved by the same
// offset, so the streams stay in step after it. Also tells how far the moved times
// reach, which the file's header cannot know.
class TimestampJumps {
 public:
  // A stream crossed a jump of 'jump' seconds; it proposes 'offset' for its
  // timestamps from now on. Returns the offset to take: that of the same jump when
  // another stream crossed it first. 'crossed' is the stream's own count of the jumps
  // listed here that lie behind it.
  double Cross(std::size_t& crossed, double jump, double offset);
  // A frame, moved, ends at end (seconds of playback time).
  void Reach(double end);
  // The furthest end of a moved frame; nullopt while no stream has jumped.
  std::optional<double> MovedReach() const;

 private:
  struct Jump {
    double jump;
    double offset;
  };
  mutable std::mutex mutex_;
  std::vector<Jump> jumps_;
  double reach_ = 0;
};

// Gives each frame of a stream (a picture, or a block of samples) its playback time
// and a duration within sane bounds of the ones before it.
class FrameTimeline {
 public:
  // start: the media's start time; frame_interval: one frame at the stream's frame
  // rate, in seconds (anything out of bounds counts as 25 frames a second); span:
  // how far after start the media lasts, for the first timestamp; jumps: shared with
  // the other streams' timelines, may be null.
  FrameTimeline(double start, double frame_interval, double span = 0, TimestampJumps* jumps = nullptr);

  struct Timed {
    double time;
    double duration;
  };
  // timestamp: the frame's own time in seconds, nullopt when it has none;
  // duration: its own duration in seconds, anything but a sane positive value when unknown.
  Timed Next(std::optional<double> timestamp, double duration);

 private:
  bool Believed(double time) const;

  double frame_interval_;
  double next_;              // where the stream is heading: the last frame's end
  double first_until_;       // how far the first timestamp may lie after next_
  bool first_ = true;
  double offset_ = 0;        // added to the file's timestamps, moved at each jump
  TimestampJumps* jumps_;
  std::size_t crossed_ = 0;  // of jumps_'s list
  int jump_run_ = 0;         // frames in a row whose timestamps jumped away from next_
  double jump_next_ = 0;     // where the jumped timestamps are heading
  double jump_size_ = 0;     // how far the first of them jumped
};

// The time of each picture a video decoder gives out, in the stream's time base.
// Containers that store no presentation times (AVI) give each packet its decoding
// time only, and FFmpeg's best guess then times a picture by the packet that was
// sent as it came out: late by the pictures that a decoder which reorders holds
// back (two for H.264 with three B-frames, one for MPEG-4 part 2 with B-frames).
// The pictures come out in the order they are shown, one per packet, so the k-th
// picture out is shown at the k-th packet's time: the decoding times, in the order
// the packets were sent, go to the pictures in the order they come out. A stream
// whose packets carry presentation times keeps FFmpeg's guess, which is then the
// decoder's own.
// A decoder that starts at a keyframe of an open GOP (after a seek) may give no
// picture at all for the leading ones, which refer to pictures before the keyframe
// (FFmpeg's MPEG-4 part 2 and H.264 decoders do so), and those are shown first: their
// times, the oldest, must go, or every picture after them comes that many pictures
// early. Which ones are never to come is told by each picture's own packet, which the
// decoder hands on with it (a packet's mark, in its presentation time, comes back as
// the picture's): of the packets sent before the first picture came out, those sent
// before a picture's own and not given yet are held back for reordering, at most the
// decoder's reordering depth of them (the pictures that come before another in
// decoding order and after it in showing order), and the rest never come. The first
// picture out is timed before anything shows that: it is the keyframe's own, which
// the reader's lead puts before a seek's target.
class PictureTimes {
 public:
  // A packet sent to the decoder. The first one decides: with a decoding time and no
  // presentation time, the stream is timed by its decoding order. Then returns the
  // mark to give the packet as its presentation time.
  std::optional<std::int64_t> Sent(std::optional<std::int64_t> presentation, std::optional<std::int64_t> decoding);
  // The decoder refused the packet last sent: it gives out no picture for it.
  void Refused();
  // A picture came out (whole or not); best_guess is FFmpeg's best-effort timestamp;
  // own_mark the mark of the packet it came from (its presentation time), if the
  // packets were marked; reordering_depth the decoder's (its has_b_frames).
  std::optional<std::int64_t> Received(std::optional<std::int64_t> best_guess,
                                       std::optional<std::int64_t> own_mark = std::nullopt, int reordering_depth = 0);
  // The decoder left out this many pictures while it caught up (FrameSkipping's
  // count): theirs are the oldest times still waiting.
  void LeftOut(std::uint64_t pictures);
  // Whether the pictures take the packets' decoding times in turn: then a packet may
  // not be left undecoded, since the picture it would give takes a time with it.
  bool ByDecodingOrder() const { return timing_ == Timing::kDecodingOrder; }

  // More times than this waiting means pictures that never came out: a decoder
  // holds back at most kMaxReorderingDepth pictures for reordering (H.264's and
  // HEVC's bound), and one more per frame thread.
  static constexpr int kMaxReorderingDepth = 16;
  static constexpr std::size_t kMaxWaiting = 64;

 private:
  // Gives up the times of the packets sent before the first picture that a picture
  // from own_mark shows are never to come.
  void DropNeverGiven(std::int64_t own_mark, int reordering_depth);

  enum class Timing { kUndecided, kPresentation, kDecodingOrder };
  Timing timing_ = Timing::kUndecided;
  std::deque<std::optional<std::int64_t>> waiting_;  // decoding times not yet handed out
  std::int64_t next_mark_ = 0;
  bool received_any_ = false;
  // The marks of the packets sent before the first picture came out whose pictures
  // have not come, in the order they were sent.
  std::deque<std::int64_t> before_first_;
};

// While the decoder is behind the clock it leaves out the frames that no other frame
// refers to; those never come out of it, so they are counted here: what went in
// while skipping and did not come out. One frame per packet is the video norm; a
// codec's reordering delay evens out over a stretch of skipping.
class FrameSkipping {
 public:
  void Sent() {
    if (active_) ++sent_;
  }
  void Received() {
    if (active_) ++received_;
  }
  // Whether the decoder is behind now; returns the frames it left out in a stretch
  // of skipping that this ends.
  std::uint64_t Behind(bool behind) {
    std::uint64_t skipped = 0;
    if (active_ && !behind && sent_ > received_) skipped = sent_ - received_;
    if (!behind) sent_ = received_ = 0;
    active_ = behind;
    return skipped;
  }
  bool active() const { return active_; }

 private:
  bool active_ = false;
  std::uint64_t sent_ = 0;
  std::uint64_t received_ = 0;
};

// The decoded pictures that wait for their time, the one the presenter holds for
// its time among them: enough to cover a frame that takes a few frames' time to
// decode, but no more than kPictureQueueBytes of them, and never fewer than one (the
// presenter's; the decoder holds the one it hands over beside it, and its frame
// threads those they finished). At 2160p a picture is 12 MiB (24 at 10 bits), and each
// one waiting is another the decoder's pool must hold: the presenter's and the one
// on its way, with the frame threads' behind them, cover a keyframe that costs twice
// a frame's time at 60 frames a second.
inline constexpr std::size_t kPictureQueueLength = 5;
inline constexpr std::size_t kMinPictureQueueLength = 1;
inline constexpr std::size_t kPictureQueueBytes = 16 * 1024 * 1024;

// picture_bytes: one decoded picture's size; 0 when unknown.
std::size_t PictureQueueLength(std::size_t picture_bytes);

// A frame due within this is due now: a time computed from a timestamp and a clock
// read from another sum of seconds differ in their last bits.
inline constexpr double kDueSlack = 1e-6;
// A frame later than this is skipped, so the picture catches up with the sound.
inline constexpr double kDropLateness = 0.1;
// ... unless the picture has not changed for this long: while decoding cannot keep
// up, a late frame now and then still shows where the media is.
inline constexpr double kStalePicture = 0.25;
// A frame due further ahead than this cannot belong to the clock's media.
inline constexpr double kMaxLead = 10.0;
// The presenter never sleeps longer than this at once: it looks at the clock again.
inline constexpr double kMaxWait = 0.5;

enum class FrameAction { kWait, kPresent, kDrop };

struct FrameDecision {
  FrameAction action;
  double wait = 0;  // seconds, within (0, kMaxWait], for kWait
};

// due: the frame's time less the clock's; picture_age: clock seconds since the
// picture last changed (infinite before the first).
FrameDecision ScheduleFrame(double due, double picture_age);

// A wait of seconds (from anything: negative, huge, not a number) made safe to sleep.
double BoundedWait(double seconds);

}  // namespace reel
