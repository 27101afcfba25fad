#include <gtest/gtest.h>

#include <thread>

#include "playback/bounded_queue.h"

namespace reel {
namespace {

TEST(BoundedQueue, FinishLetsTheConsumerDrainThenEnds) {
  BoundedQueue<int> queue(4);
  ASSERT_TRUE(queue.Push(1));
  ASSERT_TRUE(queue.Push(2));
  queue.Finish();
  EXPECT_FALSE(queue.Push(3)) << "nothing is taken after the end";
  EXPECT_FALSE(queue.Drained());
  EXPECT_EQ(queue.Pop(), 1);
  EXPECT_EQ(queue.TryPop(), 2);
  EXPECT_TRUE(queue.Drained());
  EXPECT_EQ(queue.Pop(), std::nullopt) << "a drained queue does not block";
}

TEST(BoundedQueue, AFullQueueBlocksTheProducerUntilTheConsumerTakes) {
  BoundedQueue<int> queue(1);
  ASSERT_TRUE(queue.Push(1));
  std::thread producer([&] { EXPECT_TRUE(queue.Push(2)); });
  EXPECT_EQ(queue.Pop(), 1);
  producer.join();
  EXPECT_EQ(queue.Pop(), 2);
}

TEST(BoundedQueue, AbortReleasesABlockedProducerAndConsumer) {
  BoundedQueue<int> full(1);
  ASSERT_TRUE(full.Push(1));
  BoundedQueue<int> empty(1);
  bool pushed = true;
  std::optional<int> popped = 0;
  std::thread producer([&] { pushed = full.Push(2); });
  std::thread consumer([&] { popped = empty.Pop(); });
  full.Abort();
  empty.Abort();
  producer.join();
  consumer.join();
  EXPECT_FALSE(pushed);
  EXPECT_EQ(popped, std::nullopt);
  EXPECT_EQ(full.TryPop(), std::nullopt) << "an aborted queue drops what it held";
  EXPECT_TRUE(full.Drained());
}

// A seek's flush releases a producer waiting on a full queue and drops its item of
// the old serial; an old serial's end does not end the new one.
TEST(BoundedQueue, AFlushReleasesTheProducerAndKeepsOnlyTheNewSerial) {
  BoundedQueue<int> queue(1);
  ASSERT_TRUE(queue.Push(1, 0));
  std::thread producer([&] { EXPECT_TRUE(queue.Push(2, 0)); });
  queue.Flush(1);
  producer.join();
  EXPECT_EQ(queue.TryPop(), std::nullopt) << "neither the held nor the waiting item of serial 0 is left";
  queue.Finish(0);
  EXPECT_FALSE(queue.Drained()) << "serial 0's end ended serial 1";
  ASSERT_TRUE(queue.Push(3, 1));
  queue.Finish(1);
  EXPECT_EQ(queue.Pop(), 3);
  EXPECT_TRUE(queue.Drained());
}

}  // namespace
}  // namespace reel
