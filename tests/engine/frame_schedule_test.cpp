// The rules that turn a file's frame times into waits: a damaged timestamp never
// becomes a wait or a date the video ends at, a stream without timestamps keeps its
// frame rate, and a late frame is skipped only while the picture keeps moving.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "playback/frame_schedule.h"

namespace reel {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Stamp {
  std::optional<double> time;
  double duration;
};

TEST(FrameTimeline, TimesAndDurationsFromTheFileWithinBounds) {
  const struct {
    const char* what;
    double frame_interval;
    std::vector<Stamp> stamps;
    std::vector<double> times;
    std::vector<double> durations;
  } cases[] = {
      {"sane times are kept", 0.04, {{0.0, 0.04}, {0.04, 0.04}, {0.08, 0.04}}, {0.0, 0.04, 0.08}, {0.04, 0.04, 0.04}},
      {"no timestamps: paced by the frame rate",
       0.04,
       {{std::nullopt, 0}, {std::nullopt, 0}, {std::nullopt, 0}},
       {0.0, 0.04, 0.08},
       {0.04, 0.04, 0.04}},
      {"one wild timestamp (an Ogg granule position) takes its place in the sequence",
       0.04,
       {{0.0, 0.04}, {5.7e15, 0.04}, {0.08, 0.04}},
       {0.0, 0.04, 0.08},
       {0.04, 0.04, 0.04}},
      {"timestamps that are not numbers",
       0.04,
       {{kNaN, 0.04}, {kInfinity, 0.04}, {-kInfinity, 0.04}},
       {0.0, 0.04, 0.08},
       {0.04, 0.04, 0.04}},
      {"a jump that the frames after it confirm is crossed: the time runs on",
       0.04,
       {{0.0, 0.04}, {100.0, 0.04}, {100.04, 0.04}, {100.08, 0.04}, {100.12, 0.04}},
       {0.0, 0.04, 0.08, 0.12, 0.16},
       {0.04, 0.04, 0.04, 0.04, 0.04}},
      {"a jump back (two files joined) is crossed too",
       0.04,
       {{1.4, 0.04}, {1.44, 0.04}, {1.48, 0.04}, {1.4, 0.04}, {1.44, 0.04}, {1.48, 0.04}, {1.52, 0.04}},
       {1.4, 1.44, 1.48, 1.52, 1.56, 1.6, 1.64},
       {0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04}},
      {"a hole forwards is kept, a small step back believed",
       0.04,
       {{0.0, 0.04}, {1.0, 0.04}, {1.04, 0.04}, {1.0, 0.04}},
       {0.0, 1.0, 1.04, 1.0},
       {0.04, 0.04, 0.04, 0.04}},
      {"a first timestamp far into the media (a stream that begins late) is believed",
       0.04,
       {{25.0, 0.04}, {25.04, 0.04}},
       {25.0, 25.04},
       {0.04, 0.04}},
      {"wild timestamps that never agree: paced by the frame rate",
       0.04,
       {{0.0, 0.04}, {1e9, 0.04}, {-1e9, 0.04}, {1e12, 0.04}, {3e9, 0.04}},
       {0.0, 0.04, 0.08, 0.12, 0.16},
       {0.04, 0.04, 0.04, 0.04, 0.04}},
      {"durations that no frame has fall back to the frame rate",
       0.04,
       {{0.0, 0}, {0.04, -1}, {0.08, 1e20}, {0.12, kNaN}, {0.16, 0.5}},
       {0.0, 0.04, 0.08, 0.12, 0.16},
       {0.04, 0.04, 0.04, 0.04, 0.5}},
      {"a frame rate that is no rate counts as 25 frames a second",
       1e30,
       {{std::nullopt, 0}, {std::nullopt, 0}},
       {0.0, 0.04},
       {0.04, 0.04}},
  };
  for (const auto& c : cases) {
    FrameTimeline timeline(0.0, c.frame_interval, 30.0);
    std::vector<double> times;
    std::vector<double> durations;
    for (const Stamp& stamp : c.stamps) {
      const FrameTimeline::Timed timed = timeline.Next(stamp.time, stamp.duration);
      times.push_back(timed.time);
      durations.push_back(timed.duration);
    }
    ASSERT_EQ(times.size(), c.times.size()) << c.what;
    for (std::size_t i = 0; i < times.size(); ++i) {
      EXPECT_NEAR(times[i], c.times[i], 1e-9) << c.what << ", frame " << i;
      EXPECT_NEAR(durations[i], c.durations[i], 1e-9) << c.what << ", frame " << i;
    }
  }
}

// Two streams crossing the same jump are moved by the same offset, whichever crosses
// it first, so they stay in step; a jump that only one stream makes (one audio PES's
// timestamp off by 2^32 ticks) moves that stream alone.
TEST(TimestampJumps, StreamsCrossingTheSameJumpStayInStep) {
  TimestampJumps jumps;
  EXPECT_EQ(jumps.MovedReach(), std::nullopt) << "nothing has jumped";
  FrameTimeline video(1.4, 0.04, 30.0, &jumps);
  FrameTimeline audio(1.4, 0.04, 30.0, &jumps);
  // The video's part ends at 2.0, the sound's at 2.05; both begin again at 1.4.
  for (double t = 1.4; t < 1.99; t += 0.04) video.Next(t, 0.04);
  for (double t = 1.4; t < 2.04; t += 0.05) audio.Next(t, 0.05);
  std::vector<double> video_after;
  for (double t = 1.4; t < 1.55; t += 0.04) video_after.push_back(video.Next(t, 0.04).time);
  std::vector<double> audio_after;
  for (double t = 1.4; t < 1.65; t += 0.05) audio_after.push_back(audio.Next(t, 0.05).time);
  // Once confirmed, the same file time is the same playback time in both.
  EXPECT_NEAR(video_after[3] - (1.4 + 3 * 0.04), audio_after[3] - (1.4 + 3 * 0.05), 1e-9);
  EXPECT_NEAR(video_after[3], 2.0 + 3 * 0.04, 1e-9);
  ASSERT_TRUE(jumps.MovedReach().has_value());
  EXPECT_NEAR(*jumps.MovedReach(), audio_after.back() + 0.05, 1e-9);

  TimestampJumps lone;
  FrameTimeline sound(0.0, 0.04, 30.0, &lone);
  FrameTimeline pictures(0.0, 0.04, 30.0, &lone);
  constexpr double kWild = 4294967296.0 / 90000;  // 2^32 ticks of MPEG's 90 kHz clock
  std::vector<double> sound_times;
  for (int frame = 0; frame < 12; ++frame) {
    const double t = 0.05 * frame;
    sound_times.push_back(sound.Next(frame >= 4 && frame < 8 ? t + kWild : t, 0.05).time);
    EXPECT_NEAR(pictures.Next(t, 0.05).time, t, 1e-9) << "frame " << frame;
  }
  for (std::size_t frame = 1; frame < sound_times.size(); ++frame) {
    EXPECT_GE(sound_times[frame], sound_times[frame - 1]) << "frame " << frame;
    EXPECT_LE(sound_times[frame], 0.05 * static_cast<double>(frame) + 0.2) << "frame " << frame;
  }
}

TEST(ScheduleFrame, WaitsAreBoundedAndLateFramesSkippedWhileThePictureMoves) {
  const struct {
    const char* what;
    double due;
    double picture_age;
    FrameAction action;
    double wait;
  } cases[] = {
      {"due soon: wait for it", 0.02, 0.04, FrameAction::kWait, 0.02},
      {"due in a while: a bounded wait, then a new look", 3.0, 0.04, FrameAction::kWait, kMaxWait},
      {"due absurdly late in the media: skipped, never waited for", 5.7e15, 0.04, FrameAction::kDrop, 0},
      {"due time not a number", kNaN, 0.04, FrameAction::kDrop, 0},
      {"due now", 0.0, 0.04, FrameAction::kPresent, 0},
      {"a little late: shown", -0.05, 0.04, FrameAction::kPresent, 0},
      {"late while the decoder is behind: skipped", -0.3, 0.04, FrameAction::kDrop, 0},
      {"late, but the picture has stood still for long: shown", -0.3, 0.5, FrameAction::kPresent, 0},
      {"late, and nothing shown yet: the first picture is shown", -0.3, kInfinity, FrameAction::kPresent, 0},
  };
  for (const auto& c : cases) {
    const FrameDecision decision = ScheduleFrame(c.due, c.picture_age);
    EXPECT_EQ(decision.action, c.action) << c.what;
    if (c.action == FrameAction::kWait) {
      EXPECT_DOUBLE_EQ(decision.wait, c.wait) << c.what;
    }
  }
}

// The decoder leaves out frames only while behind, and every frame it leaves out is
// counted once, when the stretch of skipping ends.
TEST(FrameSkipping, CountsWhatWentInWhileBehindAndNeverCameOut) {
  const struct {
    const char* what;
    const char* events;  // s: a packet sent, r: a frame received, B / K: found behind / keeping up
    std::uint64_t skipped;
  } cases[] = {
      {"keeping up: nothing is skipped", "srsrsrKsrK", 0},
      {"behind: two of four frames left out", "BsrssrsK", 2},
      {"behind to the end", "BsssrB", 0},
      {"the end of the stream ends the stretch", "BsssrK", 2},
      {"two stretches", "BssrKsrsrBssK", 3},
      {"more frames out than packets in (a codec's delay): none counted", "BsrrrK", 0},
  };
  for (const auto& c : cases) {
    FrameSkipping skipping;
    std::uint64_t skipped = 0;
    for (const char* event = c.events; *event != '\0'; ++event) {
      if (*event == 's') skipping.Sent();
      if (*event == 'r') skipping.Received();
      if (*event == 'B') {
        skipped += skipping.Behind(true);
        EXPECT_TRUE(skipping.active()) << c.what;
      }
      if (*event == 'K') {
        skipped += skipping.Behind(false);
        EXPECT_FALSE(skipping.active()) << c.what;
      }
    }
    EXPECT_EQ(skipped, c.skipped) << c.what;
  }
}

// The decoding times of the packets go to the pictures in the order they come out,
// for streams whose packets carry no presentation times; a packet the decoder
// refused, or a picture it left out, gives no picture its time.
TEST(PictureTimes, HandsOutDecodingTimesInTheOrderPicturesComeOut) {
  const struct {
    const char* what;
    // s: a packet with a decoding time only (the next of 0, 1, 2, ...), p: one with a
    // presentation time too, x: the last packet refused, r: a picture out (FFmpeg's
    // guess 100 + its count), 1..9: that many pictures left out.
    const char* events;
    std::vector<std::int64_t> times;
  } cases[] = {
      {"no reordering", "srsrsr", {0, 1, 2}},
      {"two pictures held back, then all out at the end", "sssrsrsrrr", {0, 1, 2, 3, 4}},
      {"presentation times: FFmpeg's guess is kept", "ppprprrr", {100, 101, 102, 103}},
      {"a refused packet gives no picture its time", "sssxrsrr", {0, 1, 3}},
      {"pictures left out while catching up take theirs along", "ssrsssr2srr", {0, 1, 4, 5}},
      {"more pictures than packets: FFmpeg's guess", "srrsr", {0, 101, 1}},
  };
  for (const auto& c : cases) {
    PictureTimes picture_times;
    std::vector<std::int64_t> times;
    std::int64_t packets = 0;
    std::int64_t pictures = 0;
    for (const char* event = c.events; *event != '\0'; ++event) {
      if (*event == 's') picture_times.Sent(std::nullopt, packets++);
      if (*event == 'p') {
        picture_times.Sent(packets + 2, packets);
        ++packets;
      }
      if (*event == 'x') picture_times.Refused();
      if (*event == 'r') times.push_back(picture_times.Received(100 + pictures++).value_or(-1));
      if (*event >= '1' && *event <= '9') picture_times.LeftOut(static_cast<std::uint64_t>(*event - '0'));
    }
    EXPECT_EQ(times, c.times) << c.what;
  }
}

// The pictures' own packets (their marks, handed back by the decoder) tell which
// packets sent before the first picture came out will never give one: those sent
// before a picture's own and not given, beyond the decoder's reordering depth. Their
// times are the oldest: they would have been shown first.
TEST(PictureTimes, GivesUpTheTimesOfPicturesTheDecoderNeverGives) {
  const struct {
    const char* what;
    int depth;  // the decoder's reordering depth
    // s: a packet with a decoding time only (the next of 0, 1, 2, ..., which is also
    // its mark), x: the last packet refused, 0..9: a picture out of the packet of
    // that mark.
    const char* events;
    std::vector<std::int64_t> times;
  } cases[] = {
      // I27 B25 B26 P30 B28 B29 P33 B31 B32, from the keyframe: B25 and B26 never come.
      {"an open GOP's leading pictures, which refer to the GOP before", 1, "ssss0s4s5s3s7s86", {0, 3, 4, 5, 6, 7, 8}},
      {"the same from a decoder of more frame threads", 1, "sssssss0s4s53786", {0, 3, 4, 5, 6, 7, 8}},
      // I50 B48 B49 P54 B52 B51 B53: P54 and B52 are held back when B51 comes out.
      {"H.264's pyramid of B-frames, two held back", 2, "sssss0s5s463", {0, 3, 4, 5, 6}},
      {"a closed GOP: every picture comes", 1, "ss0s2s3s1s5s64", {0, 1, 2, 3, 4, 5, 6}},
      {"an open GOP's leading pictures that come", 1, "ssss120s4s53", {0, 1, 2, 3, 4, 5}},
      {"a refused packet is no picture to come", 1, "ssxss032", {0, 2, 3}},
      {"after the first picture, one left out is the skipping's to count", 1, "ss0s2s3ss51", {0, 1, 2, 3, 4}},
      {"a mark the decoder did not get back is no mark", 0, "ssss9999", {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    PictureTimes picture_times;
    std::vector<std::int64_t> times;
    std::int64_t packets = 0;
    for (const char* event = c.events; *event != '\0'; ++event) {
      if (*event == 's') {
        EXPECT_EQ(picture_times.Sent(std::nullopt, packets), packets) << c.what;
        ++packets;
      }
      if (*event == 'x') picture_times.Refused();
      if (*event >= '0' && *event <= '9')
        times.push_back(picture_times.Received(std::nullopt, *event - '0', c.depth).value_or(-1));
    }
    EXPECT_EQ(times, c.times) << c.what;
  }
}

TEST(PictureTimes, HoldsNoMoreTimesThanADecoderHoldsPictures) {
  PictureTimes picture_times;
  const auto sent = static_cast<std::int64_t>(PictureTimes::kMaxWaiting) * 10;
  for (std::int64_t packet = 0; packet < sent; ++packet) picture_times.Sent(std::nullopt, packet);
  EXPECT_EQ(picture_times.Received(std::nullopt), sent - static_cast<std::int64_t>(PictureTimes::kMaxWaiting));
}

TEST(BoundedWait, AnySecondsBecomeASafeSleep) {
  for (double seconds : {-1e300, -1.0, 0.0, 1e-9, 0.2, 1e6, 1.86e24, kInfinity, -kInfinity, kNaN}) {
    const double wait = BoundedWait(seconds);
    EXPECT_GT(wait, 0) << seconds;
    EXPECT_LE(wait, kMaxWait) << seconds;
  }
  EXPECT_DOUBLE_EQ(BoundedWait(0.2), 0.2);
}

// The length counts the picture the presenter holds for its time.
TEST(PictureQueueLength, HoldsFivePicturesUnlessTheyAreLargeAndAlwaysOne) {
  constexpr std::size_t kMiB = 1024 * 1024;
  const struct {
    const char* picture;
    std::size_t bytes;
    std::size_t length;
  } cases[] = {
      {"size unknown", 0, 5},
      {"360p, 8-bit 4:2:0", 640 * 360 * 3 / 2, 5},
      {"1080p, 8-bit 4:2:0", 1920 * 1080 * 3 / 2, 5},
      {"exactly a quarter of the bytes", 4 * kMiB, 4},
      {"a byte more", 4 * kMiB + 1, 3},
      {"1440p, 8-bit 4:2:0", 2560 * 1440 * 3 / 2, 3},
      {"1440p, 10-bit 4:2:0", 2560 * 1440 * 3, 1},
      {"2160p, 8-bit 4:2:0", 3840 * 2160 * 3 / 2, 1},
      {"2160p, 10-bit 4:2:0", 3840 * 2160 * 3, 1},
      {"8K, 16-bit 4:4:4", std::size_t{7680} * 4320 * 6, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(PictureQueueLength(c.bytes), c.length) << c.picture;
}

}  // namespace
}  // namespace reel
