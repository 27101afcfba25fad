// An engine instance for a test, with null outputs (no window pops up, no sound is
// made, whatever the machine has), and an exception record that a test can read
// and clear in one step.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "clips.h"
#include "reel.h"

namespace engine_test {

struct Raised {
  int code = 0;
  std::string message;
  bool operator==(const Raised&) const = default;
};

inline void PrintTo(const Raised& raised, std::ostream* out) { *out << raised.code << " \"" << raised.message << "\""; }

// One event as the host sees it, the message copied.
struct SeenEvent {
  int type = 0;
  int code = 0;
  std::string message;
  int width = 0;  // of REEL_EVENT_VIDEO_SIZE
  int height = 0;
};

// The instance's events up to and including the first of type 'last', or all that
// came within 'bound' when it never came (the caller's check then fails on the list).
inline std::vector<SeenEvent> EventsUntil(ReelInstance* reel, int last, int bound_ms = 10000) {
  std::vector<SeenEvent> seen;
  ReelEvent event{};
  ReelException exc{};
  while (libreel_event_wait(reel, bound_ms, &event, &exc) == 1) {
    seen.push_back(SeenEvent{event.type, event.code, event.message != nullptr ? event.message : "", event.width,
                             event.height});
    if (event.type == last) break;
  }
  libreel_exception_clear(&exc);
  return seen;
}

inline std::vector<int> TypesOf(const std::vector<SeenEvent>& events) {
  std::vector<int> types;
  for (const SeenEvent& event : events) types.push_back(event.type);
  return types;
}

// Lets 'ms' of playback pass on a witness: another instance playing a clip of its
// own, on the same clock as the caller's. A playback that stood still meanwhile did
// so while one beside it moved on that much: no sleep of a guessed length proves it.
inline void WhileAnotherPlays(std::int64_t ms) {
  const char* argv[] = {"", "--video=null", "--audio=null", nullptr};
  ReelException exc{};
  ReelInstance* witness = libreel_new(3, argv, &exc);
  const int id = libreel_playlist_add(witness, ClipPath("video.avi").c_str(), "witness", &exc);
  libreel_playlist_play(witness, id, 0, nullptr, &exc);
  ReelInput* input = libreel_playlist_get_input(witness, &exc);
  EXPECT_EQ(exc.code, 0) << exc.message;
  EXPECT_TRUE(WaitFor([&] { return libreel_input_get_time(input, &exc) >= ms; })) << "the witness stood still";
  libreel_exception_clear(&exc);
  libreel_destroy(witness);
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* argv[] = {"", "--video=null", "--audio=null", nullptr};
    reel_ = libreel_new(3, argv, &exc_);
    ASSERT_NE(reel_, nullptr);
    ASSERT_EQ(exc_.code, 0);
  }
  void TearDown() override {
    libreel_destroy(reel_);
    libreel_exception_clear(&exc_);
  }

  // What the last calls raised, and clears the record.
  Raised TakeRaised() {
    Raised raised{exc_.code, exc_.message != nullptr ? exc_.message : ""};
    libreel_exception_clear(&exc_);
    return raised;
  }

  // Queues and plays a clip; the test fails when either raises.
  ReelInput* Play(const std::string& clip) {
    const int id = libreel_playlist_add(reel_, ClipPath(clip).c_str(), "MyVideo", &exc_);
    libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
    EXPECT_EQ(TakeRaised(), Raised{}) << clip;
    ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
    EXPECT_EQ(TakeRaised(), Raised{}) << clip;
    return input;
  }

  bool Playing() { return libreel_playlist_isplaying(reel_, &exc_) != 0; }
  std::int64_t Time(ReelInput* input) { return libreel_input_get_time(input, &exc_); }

  ReelInstance* reel_ = nullptr;
  ReelException exc_{};
};

}  // namespace engine_test
