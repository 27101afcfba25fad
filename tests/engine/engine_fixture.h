// An engine instance for a test, with null outputs (no window pops up, no sound is
// made, whatever the machine has), and an exception record that a test can read
// and clear in one step.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "clips.h"
#include "reel.h"

namespace engine_test {

struct Raised {
  int code = 0;
  std::string message;
  bool operator==(const Raised&) const = default;
};

inline void PrintTo(const Raised& raised, std::ostream* out) { *out << raised.code << " \"" << raised.message << "\""; }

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
