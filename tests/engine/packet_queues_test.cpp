// The reader's one budget over all packet queues: it never waits on one stream's
// full queue while another stream is short, it reads ahead by time rather than by
// packets where their durations are known, and it always stops somewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <optional>
#include <thread>

#include "clips.h"
#include "playback/packet_queues.h"

namespace reel {
namespace {

// A second of packets, or three of unknown duration, is enough for a stream; a
// starved one is sought up to twice the budget.
constexpr PacketBudget kBudget{64 * 1024, 1.0, 3, 128 * 1024};

PacketPtr Packet(int size) {
  PacketPtr packet = NewPacket();
  if (size > 0) {
    EXPECT_EQ(av_new_packet(packet.get(), size), 0);
  }
  return packet;
}

TEST(PacketQueues, TheReaderStopsOnlyWhenEveryStreamHasEnoughOrTheBudgetIsSpent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    int video_packets;
    double video_seconds;  // each video packet's duration
    int audio_packets;
    double audio_seconds;
    int packet_size;
    bool goes_on;
  } cases[] = {
      {"nothing queued", 0, 0.04, 0, 0.02, 100, true},
      {"a second of video, audio short: audio is not starved", 25, 0.04, 1, 0.02, 100, true},
      {"a second of audio, no video: video is not starved", 0, 0.04, 50, 0.02, 100, true},
      {"a second of each", 25, 0.04, 50, 0.02, 100, false},
      {"a slide show: one picture lasting a second is enough", 1, 1.0, 50, 0.02, 100, false},
      {"many packets that are not yet a second", 30, 0.01, 30, 0.01, 100, true},
      {"durations unknown: enough packets", 3, 0, 3, 0, 100, false},
      {"durations unknown: too few packets", 2, 0, 3, 0, 100, true},
      {"durations that are no durations count as unknown", 3, -1.0, 3, nan, 100, false},
      {"over the byte budget, the other stream short but fed", 8, 0.04, 1, 0.02, 10000, false},
      {"over the byte budget, the other stream starved: its packets lie further on", 8, 0.04, 0, 0.02, 10000, true},
      {"over the starved allowance: it stops, starved or not", 14, 0.04, 0, 0.02, 10000, false},
  };
  for (const auto& c : cases) {
    PacketQueues queues(2, kBudget);
    for (int i = 0; i < c.video_packets; ++i) ASSERT_TRUE(queues.Push(0, Packet(c.packet_size), c.video_seconds));
    for (int i = 0; i < c.audio_packets; ++i) ASSERT_TRUE(queues.Push(1, Packet(c.packet_size), c.audio_seconds));
    EXPECT_EQ(queues.HasRoom(), c.goes_on) << c.what;
  }
}

// A stream whose decoder left holds nothing, takes nothing and counts for nothing:
// the other stream's reading goes on by its own measure alone.
TEST(PacketQueues, AClosedStreamDropsItsPacketsAndNoLongerHoldsTheReader) {
  PacketQueues queues(2, kBudget);
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(queues.Push(0, Packet(100), 0.04));
  ASSERT_TRUE(queues.Push(1, Packet(100), 0.02));
  queues.Close(1);
  EXPECT_FALSE(queues.HasRoom()) << "the video has a second; the closed audio asks for nothing";
  EXPECT_TRUE(queues.Push(1, Packet(100), 0.02)) << "a packet for a closed stream is taken and dropped";
  EXPECT_EQ(queues.Take(1), std::nullopt);
  queues.Close(0);
  EXPECT_TRUE(queues.HasRoom()) << "with every decoder gone the reader runs on to the end";
  EXPECT_EQ(queues.bytes(), 0u);
}

// A stream still starved once the reader spent its allowance lies further on than
// the reader may go: it is cut short (its decoder hears its end) and the reader
// waits only for the other stream's decoder, never for good. A stream with packets
// queued, or one already closed, is not cut; the next serial undoes the cut.
TEST(PacketQueues, AStreamStarvedPastTheAllowanceIsCutShortUntilTheNextSerial) {
  PacketQueues queues(3, kBudget);
  queues.Close(2);
  ASSERT_TRUE(queues.Push(1, Packet(10), 0.02));
  while (queues.HasRoom()) ASSERT_TRUE(queues.Push(0, Packet(10000), 0.04));
  ASSERT_LT(queues.bytes(), kBudget.starved_bytes) << "stopped by the budget: stream 1 has a packet";
  ASSERT_TRUE(queues.Take(1).has_value()) << "its one packet";
  // Starved now: the reader reads on to the allowance ...
  while (queues.HasRoom()) ASSERT_TRUE(queues.Push(0, Packet(10000), 0.04));
  ASSERT_GE(queues.bytes(), kBudget.starved_bytes);
  EXPECT_FALSE(queues.CutShort(1)) << "nothing is cut until the reader waits";
  // ... and waiting there cuts stream 1, whose decoder hears its end.
  std::optional<bool> room;
  std::thread reader([&] { room = queues.WaitForRoom(); });
  std::optional<PacketQueues::Taken> end = queues.Take(1);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->packet, nullptr);
  EXPECT_TRUE(queues.CutShort(1));
  EXPECT_FALSE(queues.CutShort(0)) << "the full stream goes on";
  EXPECT_FALSE(queues.CutShort(2)) << "a closed stream is gone, not cut";
  // The reader still waits for room, which the full stream's decoder makes.
  while (!queues.HasRoom()) ASSERT_TRUE(queues.Take(0).has_value());
  reader.join();
  EXPECT_EQ(room, true);
  const std::size_t held = queues.bytes();
  EXPECT_TRUE(queues.Push(1, Packet(10), 0.02));
  EXPECT_EQ(queues.bytes(), held) << "a cut stream's packet is dropped";
  EXPECT_FALSE(queues.CloseIfCut(0, 0)) << "the full stream was not cut";
  queues.Flush(1);
  EXPECT_FALSE(queues.CutShort(1)) << "a seek plays the stream again";
  EXPECT_FALSE(queues.CloseIfCut(1, 0)) << "the cut of the serial before the seek closes nothing";
  ASSERT_TRUE(queues.Push(1, Packet(10), 0.02, 1));
  std::optional<PacketQueues::Taken> taken = queues.Take(1);
  ASSERT_TRUE(taken.has_value());
  EXPECT_NE(taken->packet, nullptr);
}

TEST(PacketQueues, ATakenPacketNoLongerCountsTowardsEnough) {
  const struct {
    const char* what;
    double seconds;
  } cases[] = {{"timed", 0.5}, {"untimed", 0}};
  for (const auto& c : cases) {
    PacketQueues queues(1, kBudget);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(queues.Push(0, Packet(100), c.seconds));
    ASSERT_FALSE(queues.HasRoom()) << c.what;
    ASSERT_TRUE(queues.Take(0).has_value());
    ASSERT_TRUE(queues.Take(0).has_value());
    EXPECT_TRUE(queues.HasRoom()) << c.what;
  }
}

TEST(PacketQueues, TakingAPacketLetsAWaitingReaderGoOn) {
  PacketQueues queues(1, kBudget);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queues.Push(0, Packet(100), 0));
  ASSERT_FALSE(queues.HasRoom());
  std::thread reader([&] { EXPECT_TRUE(queues.WaitForRoom()); });
  EXPECT_TRUE(queues.Take(0).has_value());
  reader.join();
}

TEST(PacketQueues, EmptyPacketsStillCountAgainstTheBudget) {
  // A hostile stream of empty packets cannot grow the queues without bound.
  PacketQueues queues(2, PacketBudget{16 * 1024, 1.0, 1000000, 32 * 1024});
  int count = 0;
  while (count < 1000000 && queues.HasRoom()) {
    ASSERT_TRUE(queues.Push(0, Packet(0), 0));
    ++count;
  }
  EXPECT_LT(count, 1000) << "empty packets went uncounted";
}

TEST(PacketQueues, FinishDrainsEachStreamThenEnds) {
  PacketQueues queues(2, kBudget);
  ASSERT_TRUE(queues.Push(0, Packet(10), 0.04));
  ASSERT_TRUE(queues.Push(1, Packet(20), 0.02));
  queues.Finish();
  EXPECT_FALSE(queues.Push(0, Packet(10), 0.04)) << "nothing is taken after the end";
  const struct {
    int stream;
    int size;
  } pushed[] = {{0, 10}, {1, 20}};
  for (const auto [stream, size] : pushed) {
    std::optional<PacketQueues::Taken> taken = queues.Take(stream);
    ASSERT_TRUE(taken.has_value() && taken->packet != nullptr) << stream;
    EXPECT_EQ(taken->packet->size, size);
    taken = queues.Take(stream);
    ASSERT_TRUE(taken.has_value()) << "a drained stream does not block: " << stream;
    EXPECT_EQ(taken->packet, nullptr) << "the stream's end comes once all is taken: " << stream;
  }
  EXPECT_EQ(queues.bytes(), 0u);
}

TEST(PacketQueues, AbortReleasesABlockedDecoderAndDropsWhatWasHeld) {
  PacketQueues queues(2, kBudget);
  ASSERT_TRUE(queues.Push(1, Packet(10), 0));
  std::optional<PacketQueues::Taken> taken = PacketQueues::Taken{Packet(1), 0};
  std::thread decoder([&] { taken = queues.Take(0); });
  queues.Abort();
  decoder.join();
  EXPECT_FALSE(taken.has_value());
  EXPECT_EQ(queues.Take(1), std::nullopt) << "an aborted queue drops what it held";
  EXPECT_FALSE(queues.Push(0, Packet(10), 0));
  EXPECT_FALSE(queues.WaitForRoom());
}

// Untimed packets at a stream's head (Matroska's blocks before zero) are dated back
// from the first packet with a time; past the bounds, or at the end, they go on undated.
TEST(LeadingPackets, UntimedHeadIsDatedBackFromTheFirstTimedPacket) {
  const auto stamped = [](std::int64_t dts, std::int64_t duration) {
    PacketPtr packet = Packet(10);
    packet->dts = dts;
    packet->pts = dts;
    packet->duration = duration;
    return packet;
  };
  LeadingPackets leading(40, 10000);  // a frame interval of 40 ticks
  EXPECT_TRUE(leading.Take(stamped(AV_NOPTS_VALUE, 0)).empty());  // no duration: one interval
  EXPECT_TRUE(leading.Take(stamped(AV_NOPTS_VALUE, 20)).empty());
  EXPECT_TRUE(leading.Take(stamped(AV_NOPTS_VALUE, 1 << 30)).empty());  // a duration no frame has
  std::vector<PacketPtr> now = leading.Take(stamped(1000, 40));
  ASSERT_EQ(now.size(), 4u);
  const std::int64_t expected[] = {900, 940, 960, 1000};
  for (std::size_t i = 0; i < now.size(); ++i) {
    EXPECT_EQ(now[i]->pts, expected[i]) << i;
    EXPECT_EQ(now[i]->dts, expected[i]) << i;
  }
  EXPECT_EQ(leading.Take(stamped(AV_NOPTS_VALUE, 40)).size(), 1u) << "only the head is held";

  LeadingPackets endless(40, 10000);
  for (std::size_t i = 0; i < kMaxLeadingPackets; ++i) ASSERT_TRUE(endless.Take(stamped(AV_NOPTS_VALUE, 40)).empty());
  now = endless.Take(stamped(AV_NOPTS_VALUE, 40));
  EXPECT_EQ(now.size(), kMaxLeadingPackets + 1) << "beyond the bound everything goes on";
  EXPECT_EQ(now.front()->pts, AV_NOPTS_VALUE);

  LeadingPackets untimed(40, 10000);
  EXPECT_TRUE(untimed.Take(stamped(AV_NOPTS_VALUE, 40)).empty());
  now = untimed.Release();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now.front()->pts, AV_NOPTS_VALUE);

  LeadingPackets near_the_limit(40, 10000);
  EXPECT_TRUE(near_the_limit.Take(stamped(AV_NOPTS_VALUE, 40)).empty());
  now = near_the_limit.Take(stamped(std::numeric_limits<std::int64_t>::min() + 5, 40));
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now.front()->pts, AV_NOPTS_VALUE) << "not dated below what the type holds";
}

// Untimed packets held at the head when a seek comes were read before it: the decoder,
// flushed, must never be given them after it (each would be decoded into the
// target's pictures, or, after a seek back to the start, twice). What the seek reads
// is a head of its own, held and dated back as at the start.
TEST(LeadingPackets, WhatIsHeldFromBeforeASeekIsNeverGivenAfterIt) {
  constexpr int kBefore = 11;  // the size of each packet read before the seek
  constexpr int kAfter = 22;   // ... and after it
  const auto packet = [](int size, std::int64_t dts) {
    PacketPtr made = Packet(size);
    made->dts = made->pts = dts;
    made->duration = 40;
    return made;
  };
  struct Read {
    int size;          // 0: the end of the seek's packets
    std::int64_t dts;  // AV_NOPTS_VALUE: untimed
  };
  const struct {
    const char* what;
    std::vector<Read> after;      // of serial 1, after an untimed head of serial 0 was held
    std::vector<std::int64_t> given;  // the times of what comes out, all of serial 1
  } cases[] = {
      {"a timed packet", {{kAfter, 2000}}, {2000}},
      {"the end", {{0, AV_NOPTS_VALUE}}, {}},
      {"an untimed head of its own", {{kAfter, AV_NOPTS_VALUE}, {kAfter, 2000}}, {1960, 2000}},
  };
  for (const auto& c : cases) {
    LeadingPackets leading(40, 10000);
    ASSERT_TRUE(leading.Take(packet(kBefore, AV_NOPTS_VALUE), 0).empty());
    ASSERT_TRUE(leading.Take(packet(kBefore, AV_NOPTS_VALUE), 0).empty());
    std::vector<PacketPtr> given;
    for (const Read& read : c.after) {
      std::vector<PacketPtr> now =
          read.size == 0 ? leading.Release(1) : leading.Take(packet(read.size, read.dts), 1);
      for (PacketPtr& p : now) given.push_back(std::move(p));
    }
    std::vector<std::int64_t> times;
    for (const PacketPtr& p : given) {
      EXPECT_EQ(p->size, kAfter) << c.what << ": a packet read before the seek";
      times.push_back(p->dts);
    }
    EXPECT_EQ(times, c.given) << c.what;
  }
}

// A seek flushes without ending anyone: what was queued and what the reader read
// before it goes, each decoder hears the end once per serial, and a reader at the
// end is released by the next seek.
TEST(PacketQueues, AFlushDropsTheOldSerialAndEachSerialEndsOnce) {
  PacketQueues queues(2, kBudget);
  ASSERT_TRUE(queues.Push(0, Packet(10), 0.04, 0));
  ASSERT_TRUE(queues.Push(1, Packet(10), 0.02, 0));
  queues.Finish(0);
  ASSERT_TRUE(queues.Take(0).has_value());
  std::optional<PacketQueues::Taken> end = queues.Take(0);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->packet, nullptr) << "the end of serial 0";
  std::thread reader_at_the_end([&] { EXPECT_TRUE(queues.WaitForSerialAfter(0)); });
  queues.Flush(1);
  reader_at_the_end.join();
  EXPECT_EQ(queues.bytes(), 0u) << "stream 1's packet of serial 0 went with the flush";
  EXPECT_TRUE(queues.Push(0, Packet(10), 0.04, 0)) << "a late packet of serial 0 is taken and dropped";
  EXPECT_EQ(queues.bytes(), 0u);
  ASSERT_TRUE(queues.Push(0, Packet(20), 0.04, 1));
  queues.Finish(0);  // a reader's end of serial 0 that came late ends nothing
  std::optional<PacketQueues::Taken> taken = queues.Take(0);
  ASSERT_TRUE(taken.has_value());
  ASSERT_NE(taken->packet, nullptr);
  EXPECT_EQ(taken->packet->size, 20);
  EXPECT_EQ(taken->serial, 1u);
  queues.Finish(1);
  end = queues.Take(1);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->packet, nullptr) << "stream 1's end of serial 1";
  EXPECT_EQ(end->serial, 1u);
  std::thread decoder([&] { EXPECT_EQ(queues.Take(1), std::nullopt) << "the end comes once; then the abort"; });
  queues.Abort();
  decoder.join();
}

// Past the allowance a starved stream is cut only once the playback cannot move
// without it: its decoder waits for packets (one still busy with the last may be
// about to give sound that plays for a while) and its check, asked for the queues'
// serial, says the playback stands still. Told that may have changed, the reader
// looks again. A decoder that gives no check stands still whenever it waits.
TEST(PacketQueues, AStarvedStreamIsCutOnlyOnceThePlaybackStandsStillWithoutIt) {
  enum class Taker { kBusy, kWaits, kWaitsWithoutCheck };
  const struct {
    const char* what;
    Taker taker;
  } cases[] = {
      {"its decoder still decoding", Taker::kBusy},
      {"its decoder waiting", Taker::kWaits},
      {"its decoder waiting, without a check", Taker::kWaitsWithoutCheck},
  };
  constexpr std::uint64_t kSerial = 4;
  for (const auto& c : cases) {
    PacketQueues queues(3, kBudget);
    queues.Flush(kSerial);
    while (queues.HasRoom()) ASSERT_TRUE(queues.Push(0, Packet(10000), 0.04, kSerial));
    // Stream 2, starved too, never stands still: once its check was asked, the reader
    // has looked at every stream, holding the queues' lock.
    std::atomic<int> looks{0};
    const PacketQueues::Stalled moves = [&](std::uint64_t) {
      ++looks;
      return false;
    };
    std::atomic<bool> stands{false};
    std::atomic<std::uint64_t> asked_serial{0};
    const PacketQueues::Stalled stalled = [&](std::uint64_t serial) {
      asked_serial = serial;
      return stands.load();
    };
    std::thread other([&] { EXPECT_EQ(queues.Take(2, &moves), std::nullopt) << c.what; });
    std::optional<PacketQueues::Taken> end;
    std::thread decoder;
    if (c.taker != Taker::kBusy)
      decoder = std::thread([&] { end = queues.Take(1, c.taker == Taker::kWaits ? &stalled : nullptr); });
    std::thread reader([&] { queues.WaitForRoom(); });  // stream 0 is full: until aborted
    if (c.taker == Taker::kWaitsWithoutCheck) {
      decoder.join();
      ASSERT_TRUE(end.has_value()) << c.what;
      EXPECT_EQ(end->packet, nullptr) << c.what;
      EXPECT_TRUE(queues.CutShort(1)) << c.what;
    } else {
      ASSERT_TRUE(engine_test::WaitFor([&] { return looks.load() > 0; })) << c.what;
      if (c.taker == Taker::kWaits) {
        ASSERT_TRUE(engine_test::WaitFor([&] { return asked_serial.load() == kSerial; })) << c.what;
        const int looked = looks.load();
        queues.Recheck();
        ASSERT_TRUE(engine_test::WaitFor([&] { return looks.load() > looked; })) << c.what;
      }
      EXPECT_FALSE(queues.CutShort(1)) << c.what;
      if (c.taker == Taker::kWaits) {
        stands = true;
        queues.Recheck();
        decoder.join();
        ASSERT_TRUE(end.has_value()) << c.what;
        EXPECT_EQ(end->packet, nullptr) << "cut: its decoder hears its end, " << c.what;
        EXPECT_TRUE(queues.CutShort(1)) << c.what;
      }
    }
    EXPECT_FALSE(queues.CutShort(2)) << c.what;
    queues.Abort();
    reader.join();
    other.join();
  }
}

}  // namespace
}  // namespace reel
