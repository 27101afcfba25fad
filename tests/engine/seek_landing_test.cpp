// Where a seek landed, from the packets read after it: play from there only when
// the first keyframe read is shown at or before the target, so that the target's
// picture can be decoded.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "playback/seek_landing.h"

namespace reel {
namespace {

using Verdict = SeekLanding::Verdict;
using Packet = SeekLanding::Packet;

Packet Sound(double seconds) { return {false, true, seconds, seconds, 400}; }
Packet Picture(double pts, double dts) { return {true, false, pts, dts, 4000}; }
Packet Keyframe(double pts, double dts) { return {true, true, pts, dts, 40000}; }

TEST(SeekLanding, PlaysFromAKeyframeAtOrBeforeTheTargetAndSeeksEarlierOtherwise) {
  constexpr double kTarget = 10.0;
  const struct {
    const char* what;
    std::vector<Packet> packets;  // the last decides
    Verdict verdict;
    std::vector<bool> kept;
  } cases[] = {
      {"a keyframe at the target", {Keyframe(10.0, 9.92)}, Verdict::kGood, {true}},
      {"sound first, then a keyframe before the target",
       {Sound(9.5), Sound(9.52), Keyframe(9.6, 9.52)},
       Verdict::kGood,
       {true, true, true}},
      {"a keyframe just past the target", {Sound(9.9), Keyframe(10.04, 9.96)}, Verdict::kTooLate, {true, true}},
      {"landed among pictures: those before the keyframe are left out",
       {Picture(9.4, 9.3), Sound(9.3), Picture(9.3, 9.34), Keyframe(9.8, 9.7)},
       Verdict::kGood,
       {false, true, false, true}},
      {"pictures decoded past the target before any keyframe",
       {Picture(9.9, 9.9), Picture(10.1, 10.02)},
       Verdict::kTooLate,
       {false, false}},
      {"a keyframe timed by its decoding time alone", {{true, true, std::nullopt, 10.5, 100}}, Verdict::kTooLate, {true}},
      {"a keyframe with no time at all", {{true, true, std::nullopt, std::nullopt, 100}}, Verdict::kGood, {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SeekLanding landing(kTarget);
    std::vector<bool> kept;
    Verdict verdict = Verdict::kReading;
    for (std::size_t i = 0; i < c.packets.size(); ++i) {
      verdict = landing.Take(c.packets[i]);
      kept.push_back(landing.Keeps(c.packets[i]));
      if (i + 1 < c.packets.size()) {
        EXPECT_EQ(verdict, Verdict::kReading) << "decided at packet " << i;
      }
    }
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(SeekLanding, AtTheEndPicturesWithoutAKeyframeOrNothingAreTooLate) {
  const struct {
    const char* what;
    std::vector<Packet> packets;
    Verdict at_end;
  } cases[] = {
      {"nothing read: landed past where the data ends", {}, Verdict::kTooLate},
      {"sound alone: the pictures had ended", {Sound(10.2), Sound(10.22)}, Verdict::kGood},
      {"the last pictures, no keyframe among them", {Picture(9.96, 9.92), Sound(9.9)}, Verdict::kTooLate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SeekLanding landing(10.0);
    for (const Packet& packet : c.packets) ASSERT_EQ(landing.Take(packet), Verdict::kReading);
    EXPECT_EQ(landing.AtEnd(), c.at_end);
  }
}

// Past its bound it looks no further: pictures with no keyframe up to there are too
// late (a group of pictures longer than the bound), sound alone plays on.
TEST(SeekLanding, DecidesAtItsBoundAsAtTheEnd) {
  const struct {
    const char* what;
    bool pictures;
    Verdict verdict;
  } cases[] = {{"sound alone", false, Verdict::kGood}, {"pictures with no keyframe", true, Verdict::kTooLate}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SeekLanding by_count(10.0);
    Verdict verdict = Verdict::kReading;
    std::size_t read = 0;
    while (verdict == Verdict::kReading && read < 2 * kMaxLandingPackets) {
      const double seconds = 9.0 + 1e-4 * static_cast<double>(read++);
      verdict = by_count.Take(c.pictures ? Picture(seconds, seconds) : Sound(seconds));
    }
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(read, kMaxLandingPackets);

    SeekLanding by_size(10.0);
    const Packet big{c.pictures, false, 9.0, 9.0, kMaxLandingBytes / 2};
    EXPECT_EQ(by_size.Take(big), Verdict::kReading);
    EXPECT_EQ(by_size.Take(big), c.verdict);
  }
}

// Where no keyframes are marked there are none to wait for: whatever comes first is
// played from; only a landing where nothing comes is too late.
TEST(SeekLanding, WithoutMarkedKeyframesOnlyNothingIsTooLate) {
  const struct {
    const char* what;
    std::optional<Packet> first;
    Verdict verdict;
  } cases[] = {
      {"a picture past the target", Picture(10.4, 10.4), Verdict::kGood},
      {"sound", Sound(9.9), Verdict::kGood},
      {"nothing: landed past where the data ends", std::nullopt, Verdict::kTooLate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SeekLanding landing(10.0, /*keyframes_marked=*/false);
    if (!c.first) {
      EXPECT_EQ(landing.AtEnd(), c.verdict);
      continue;
    }
    EXPECT_EQ(landing.Take(*c.first), c.verdict);
    EXPECT_TRUE(landing.Keeps(*c.first)) << "a packet left out with no keyframe to wait for";
  }
}

}  // namespace
}  // namespace reel
