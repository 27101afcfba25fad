// A failure on one of a session's threads (out of memory, an engine error, anything
// thrown) ends that playback, never the process running the test; the next call on
// the instance reports it once, naming the file and the reason, and the instance
// plays again afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/engine_error.h"
#include "api/events.h"
#include "api/instance.h"
#include "clips.h"
#include "playback/engine_thread.h"
#include "playback/session.h"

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

// A thread that fails just after a stop (it had checked for the stop before it):
// its ERROR would come after STOPPED, the playback's last event, or, once another
// play replaced the playback, among the next one's events. Nothing comes after
// STOPPED. The hook holds the thread at its start until the stop is made, then
// fails it.
struct Held {
  std::mutex mutex;
  std::condition_variable changed;
  const char* thread = nullptr;  // the thread to hold
  bool holding = false;
  bool stopped = false;
};
Held held;

void FailHeldThreadAfterTheStop(const char* thread_name) {
  std::unique_lock lock(held.mutex);
  if (held.thread == nullptr || std::string(held.thread) != thread_name) return;
  held.thread = nullptr;  // once
  held.holding = true;
  held.changed.notify_all();
  held.changed.wait(lock, [] { return held.stopped; });
  throw std::bad_alloc();
}

class FailureAfterTheStop : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { SetThreadStartHookForTesting(&FailHeldThreadAfterTheStop); }
  void TearDown() override {
    LetGo();
    SetThreadStartHookForTesting(nullptr);
  }
  static void LetGo() {
    std::lock_guard lock(held.mutex);
    held.thread = nullptr;
    held.stopped = true;
    held.changed.notify_all();
  }
};

TEST_P(FailureAfterTheStop, PostsNothingAfterStopped) {
  {
    std::lock_guard lock(held.mutex);
    held.thread = GetParam();
    held.holding = held.stopped = false;
  }
  EngineOptions engine;
  engine.video = OutputChoice::kNull;
  engine.audio = OutputChoice::kNull;
  engine.time = std::make_shared<VirtualTime>(VirtualTime::Mode::kManual);
  const PlaylistItem item{1, ClipPath("av.avi"), "MyVideo", {}};
  OpenRequest request;
  request.file_name = item.file_name;
  auto events = std::make_shared<EventQueue>();
  auto session = std::make_unique<Session>(item, MediaFile(request), engine, std::make_shared<AudioControls>(), events);
  {
    std::unique_lock lock(held.mutex);
    ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(10), [] { return held.holding; }))
        << "the thread never started";
  }
  session->Stop();
  LetGo();
  session.reset();  // joins every thread: the failing one has failed
  std::vector<int> types;
  while (std::optional<Event> event = events->Wait(std::chrono::milliseconds(0))) types.push_back(event->type);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.back(), REEL_EVENT_STOPPED) << "an event after the last";
  EXPECT_EQ(std::count(types.begin(), types.end(), REEL_EVENT_STOPPED), 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, FailureAfterTheStop,
                         ::testing::Values("reading", "video decoding", "audio decoding", "starting", "presenting",
                                           "audio output"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace reel
