#include <gtest/gtest.h>

#include <atomic>
#include <optional>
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

struct Item {
  int value;
};
using ItemQueue = BoundedQueue<Item>;

// What the consumer holds with TakeHeld fills its place until it goes (reset, moved
// on, or handed to another holder), whatever a seek did to the queue meanwhile; an
// item taken with TryPop leaves its place at once.
TEST(BoundedQueue, AHeldItemKeepsItsPlaceUntilItGoes) {
  const struct {
    const char* how;
    void (*let_go)(std::optional<ItemQueue::Held>&, ItemQueue&);
  } cases[] = {
      {"reset", [](std::optional<ItemQueue::Held>& held, ItemQueue&) { held.reset(); }},
      {"moved into a plain item, then reset",
       [](std::optional<ItemQueue::Held>& held, ItemQueue&) {
         const Item taken = std::move(*held);
         EXPECT_EQ(taken.value, 1);
         held.reset();
       }},
      {"handed to another holder that goes",
       [](std::optional<ItemQueue::Held>& held, ItemQueue&) {
         std::optional<ItemQueue::Held> other = std::move(held);
         held.reset();
       }},
      {"assigned over by the next one taken",
       [](std::optional<ItemQueue::Held>& held, ItemQueue& queue) {
         ASSERT_TRUE(queue.Push(Item{2})) << "one place is left beside the held item";
         held = queue.TakeHeld();
         ASSERT_TRUE(held.has_value());
         EXPECT_EQ(held->value, 2);
         EXPECT_EQ(queue.Room(), 1u) << "only the new one is held";
         held.reset();
       }},
      {"after a flush, reset",
       [](std::optional<ItemQueue::Held>& held, ItemQueue& queue) {
         queue.Flush(1);
         EXPECT_EQ(queue.Room(), 1u) << "a flush does not drop what the consumer holds";
         held.reset();
       }},
  };
  for (const auto& c : cases) {
    ItemQueue queue(2);
    ASSERT_TRUE(queue.Push(Item{1}));
    EXPECT_EQ(queue.Room(), 1u);
    std::optional<ItemQueue::Held> held = queue.TakeHeld();
    ASSERT_TRUE(held.has_value()) << c.how;
    EXPECT_EQ(held->value, 1) << c.how;
    EXPECT_EQ(queue.Room(), 1u) << c.how << ": the held item still fills its place";
    c.let_go(held, queue);
    EXPECT_EQ(queue.Room(), 2u) << c.how;
  }
  ItemQueue queue(2);
  ASSERT_TRUE(queue.Push(Item{1}));
  EXPECT_EQ(queue.TryPop()->value, 1);
  EXPECT_EQ(queue.Room(), 2u) << "TryPop leaves no place held";
}

// A producer waiting on the place of a held item goes on once it is let go.
TEST(BoundedQueue, LettingAHeldItemGoReleasesAWaitingProducer) {
  ItemQueue queue(1);
  ASSERT_TRUE(queue.Push(Item{1}));
  std::optional<ItemQueue::Held> held = queue.TakeHeld();
  ASSERT_EQ(queue.Room(), 0u);
  std::thread producer([&] { EXPECT_TRUE(queue.Push(Item{2})); });
  held.reset();
  producer.join();
  EXPECT_EQ(queue.TryPop()->value, 2);
}

}  // namespace
}  // namespace reel
