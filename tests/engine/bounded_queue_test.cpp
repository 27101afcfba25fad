#include <gtest/gtest.h>

#include <thread>

#include "bounded_queue.h"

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

}  // namespace
}  // namespace reel
