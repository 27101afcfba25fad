// An output opener that the session gave up on: joined once it has ended, so that
// nothing of it runs after a destroy, or left to end by itself when an output
// library holds it past the grace.
#include "output/output_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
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
    if (held) {
      EXPECT_TRUE(handover->WaitEnded(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    }
  }
}

// What becomes of an output given after the session's wait, by how the wait ended.
struct LateGiveCase {
  const char* name;
  bool accepts_late;
  bool deferred;      // the opener said it will be late before the deadline
  bool stopped;       // the session stopped during the wait
  bool ended_after;   // the session ended (abandoning the opener) before the output came
  bool take_returns;  // Take gave a result (the deferral's reason) rather than nullopt
  Handover<int>::Given given;
};

TEST(LateOutput, IsTheSessionsOnlyWhileItStillWantsIt) {
  using Given = Handover<int>::Given;
  const LateGiveCase cases[] = {
      {"past the deadline, taken late", true, false, false, false, false, Given::kLate},
      {"deferred, taken late", true, true, false, false, true, Given::kLate},
      {"deferred, then the playback ended", true, true, false, true, true, Given::kRefused},
      {"stopped during the wait", true, false, true, false, false, Given::kRefused},
      {"past the deadline, not taken late", false, false, false, false, false, Given::kRefused},
      {"deferral ignored, not taken late", false, true, false, false, false, Given::kRefused},
  };
  for (const LateGiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Handover<int> handover(c.accepts_late);
    const bool deferral_counts = c.deferred && c.accepts_late;
    if (c.deferred) {
      EXPECT_EQ(handover.Defer("slow"), deferral_counts);
    }
    // A deferral ends the wait at once, long before this deadline.
    const auto deadline =
        std::chrono::steady_clock::now() + (deferral_counts ? std::chrono::hours(1) : std::chrono::hours(0));
    const std::optional<Handover<int>::Result> result = handover.Take(deadline, [&] { return c.stopped; });
    ASSERT_EQ(result.has_value(), c.take_returns);
    if (result) {
      EXPECT_EQ(result->value, nullptr);
      EXPECT_EQ(result->reason, "slow");
    }
    if (c.ended_after) {
      EXPECT_TRUE(handover.Abandon());
    }
    EXPECT_EQ(handover.TakesLate(), c.given == Given::kLate);
    EXPECT_EQ(handover.abandoned(), c.given == Given::kRefused) << "the opener goes on only while it is wanted";
    EXPECT_EQ(handover.Give(std::make_unique<int>(1), {}), c.given);
    // Given late, the opener is the session's: joined, never left behind.
    EXPECT_EQ(handover.Abandon(), c.given == Given::kRefused);
  }
}

}  // namespace
}  // namespace reel
