// An output opener that the session gave up on: joined once it has ended, so that
// nothing of it runs after a destroy, or left to end by itself when an output
// library holds it past the grace.
#include "output/output_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace reel {
namespace {

struct OpenerState {
  std::atomic<bool> body_done{false};
  std::promise<void> release;  // what the output library waits for, when it holds the opener
  std::shared_future<void> released = release.get_future().share();
};

TEST(OpenerGivenUpOn, IsJoinedOnceItHasEndedAndLeftWhileAnOutputLibraryHoldsIt) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held by the output library" : "ends once given up on");
    auto handover = std::make_shared<Handover<int>>();
    auto state = std::make_shared<OpenerState>();
    std::thread opener([handover, state, held] {
      const OpenerEnd<int> end(handover);
      if (held) {
        state->released.wait();
      } else {
        while (!handover->abandoned()) std::this_thread::yield();
      }
      handover->Give(std::make_unique<int>(1), {});
      state->body_done = true;
    });
    // The deadline has passed: the session gives up at once.
    EXPECT_FALSE(handover->Take(std::chrono::steady_clock::now(), [] { return false; }));
    JoinOrLeave(opener, *handover);
    EXPECT_FALSE(opener.joinable());
    EXPECT_EQ(state->body_done.load(), !held) << "joined only once it had ended";
    state->release.set_value();
    // A thread left behind ends by itself; it is waited for here only so that the
    // test leaves nothing running.
    if (held) EXPECT_TRUE(handover->WaitEnded(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  }
}

}  // namespace
}  // namespace reel
