// A failure on one of a session's threads (out of memory, an engine error, anything
// thrown) ends that playback, never the process running the test; the next call on
// the instance reports it once, naming the file and the reason, and the instance
// plays again afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

#include "api/engine_error.h"
#include "api/instance.h"
#include "clips.h"
#include "playback/engine_thread.h"

namespace reel {
namespace {

using engine_test::ClipPath;
using engine_test::WaitFor;

enum class Thrown { kBadAlloc, kEngineError, kOther };

// Which thread the hook fails, and how; read by the engine's threads.
std::atomic<const char*> failing_thread{nullptr};
std::atomic<Thrown> thrown{Thrown::kBadAlloc};

void FailNamedThread(const char* thread_name) {
  const char* failing = failing_thread.load();
  if (failing == nullptr || std::string(failing) != thread_name) return;
  failing_thread.store(nullptr);  // once: a later play works
  switch (thrown.load()) {
    case Thrown::kBadAlloc:
      throw std::bad_alloc();
    case Thrown::kEngineError:
      throw EngineError(REEL_ERROR_INTERNAL, "the decoder gave up");
    case Thrown::kOther:
      throw 42;
  }
}

struct Failure {
  const char* thread;
  Thrown thrown;
  const char* reason;
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.thread << ": " << failure.reason; }

class ThreadFailure : public ::testing::TestWithParam<Failure> {
 protected:
  void SetUp() override { SetThreadStartHookForTesting(&FailNamedThread); }
  void TearDown() override {
    failing_thread.store(nullptr);
    SetThreadStartHookForTesting(nullptr);
  }

  static EngineOptions Headless() {
    EngineOptions options;
    options.video = OutputChoice::kNull;
    options.audio = OutputChoice::kNull;
    return options;
  }
};

// What a call raised: its code and message, or nothing.
template <class Call>
std::pair<int, std::string> Raised(Call call) {
  try {
    call();
  } catch (const EngineError& error) {
    return {error.code(), error.what()};
  }
  return {0, ""};
}

TEST_P(ThreadFailure, EndsThePlaybackAndTheNextCallReportsItOnce) {
  const Failure& failure = GetParam();
  Instance instance(Headless());
  const std::string path = ClipPath("av.avi");
  const int id = instance.Add(path.c_str(), "MyVideo", ItemOptions{});
  thrown.store(failure.thrown);
  failing_thread.store(failure.thread);
  const std::string expected = "playback of '" + path + "' failed (" + failure.thread + "): " + failure.reason;

  // A thread that fails before play returns makes play itself fail; one that fails
  // later is reported by the first call after it.
  std::pair<int, std::string> raised = Raised([&] { instance.Play(id, ItemOptions{}); });
  if (raised.first == 0) {
    ASSERT_TRUE(WaitFor([&] {
      raised = Raised([&] { instance.IsPlaying(); });
      return raised.first != 0;
    })) << "the failure was never reported";
  }
  EXPECT_EQ(raised, (std::pair<int, std::string>{REEL_ERROR_INTERNAL, expected}));
  EXPECT_EQ(Raised([&] { EXPECT_FALSE(instance.IsPlaying()); }).first, 0) << "reported more than once";

  instance.Play(id, ItemOptions{});
  EXPECT_TRUE(instance.IsPlaying()) << "the instance no longer plays";
}

INSTANTIATE_TEST_SUITE_P(
    Threads, ThreadFailure,
    ::testing::Values(Failure{"reading", Thrown::kBadAlloc, "out of memory"},
                      Failure{"video decoding", Thrown::kEngineError, "the decoder gave up"},
                      Failure{"audio decoding", Thrown::kOther, "an unknown failure"},
                      Failure{"audio output", Thrown::kBadAlloc, "out of memory"},
                      Failure{"presenting", Thrown::kBadAlloc, "out of memory"}),
    [](const auto& info) {
      std::string name = info.param.thread;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

}  // namespace
}  // namespace reel
