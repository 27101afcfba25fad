// The reader's one budget over all packet queues: it never waits on one stream's
// full queue while another stream is short, and it always stops somewhere.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "packet_queues.h"

namespace reel {
namespace {

constexpr PacketBudget kBudget{64 * 1024, 3, 1.0};

PacketPtr Packet(int size) {
  PacketPtr packet = NewPacket();
  if (size > 0) {
    EXPECT_EQ(av_new_packet(packet.get(), size), 0);
  }
  return packet;
}

TEST(PacketQueues, TheReaderStopsOnlyWhenEveryStreamHasEnoughOrTheBudgetIsSpent) {
  const struct {
    const char* what;
    int video_packets;
    int audio_packets;
    int packet_size;
    double packet_seconds;
    bool goes_on;
  } cases[] = {
      {"nothing queued", 0, 0, 100, 0.04, true},
      {"video plenty, audio short: audio is not starved", 50, 1, 100, 0.04, true},
      {"audio plenty, video none: video is not starved", 0, 50, 100, 0.04, true},
      {"both have enough packets lasting long enough", 30, 30, 100, 0.04, false},
      {"enough packets but too short a time", 3, 3, 100, 0.04, true},
      {"enough packets, durations unknown", 3, 3, 100, 0, false},
      {"one stream alone is over the byte budget", 8, 0, 10000, 0.04, false},
  };
  for (const auto& c : cases) {
    PacketQueues queues(2, kBudget);
    for (int i = 0; i < c.video_packets; ++i) ASSERT_TRUE(queues.Push(0, Packet(c.packet_size), c.packet_seconds));
    for (int i = 0; i < c.audio_packets; ++i) ASSERT_TRUE(queues.Push(1, Packet(c.packet_size), c.packet_seconds));
    EXPECT_EQ(queues.HasRoom(), c.goes_on) << c.what;
  }
}

TEST(PacketQueues, TakingAPacketLetsAWaitingReaderGoOn) {
  PacketQueues queues(1, kBudget);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queues.Push(0, Packet(100), 0));
  ASSERT_FALSE(queues.HasRoom());
  std::thread reader([&] { EXPECT_TRUE(queues.WaitForRoom()); });
  EXPECT_TRUE(queues.Pop(0).has_value());
  reader.join();
}

TEST(PacketQueues, EmptyPacketsStillCountAgainstTheBudget) {
  // A hostile stream of empty packets cannot grow the queues without bound.
  PacketQueues queues(2, PacketBudget{16 * 1024, 1000000, 1.0});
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
  std::optional<PacketPtr> video = queues.Pop(0);
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ((*video)->size, 10);
  EXPECT_EQ(queues.Pop(0), std::nullopt) << "a drained stream does not block";
  ASSERT_TRUE(queues.Pop(1).has_value());
  EXPECT_EQ(queues.Pop(1), std::nullopt);
  EXPECT_EQ(queues.bytes(), 0u);
}

TEST(PacketQueues, AbortReleasesABlockedDecoderAndDropsWhatWasHeld) {
  PacketQueues queues(2, kBudget);
  ASSERT_TRUE(queues.Push(1, Packet(10), 0));
  std::optional<PacketPtr> popped = Packet(1);
  std::thread decoder([&] { popped = queues.Pop(0); });
  queues.Abort();
  decoder.join();
  EXPECT_EQ(popped, std::nullopt);
  EXPECT_EQ(queues.Pop(1), std::nullopt) << "an aborted queue drops what it held";
  EXPECT_FALSE(queues.Push(0, Packet(10), 0));
  EXPECT_FALSE(queues.WaitForRoom());
}

}  // namespace
}  // namespace reel
