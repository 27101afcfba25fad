// Handles the engine did not hand out, or no longer honours, and the exception
// record itself. None of it may crash the engine.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine_fixture.h"
#include "system.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define REEL_TEST_ALLOCATOR_COUNTS 1
// The sanitizer's count of the bytes allocated and not yet freed (its
// allocator_interface.h, which GCC does not ship).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace engine_test {
namespace {

// What the process holds, for a bound on what it keeps: the peak of its memory, or,
// under a sanitizer, whose allocator counts them (and AddressSanitizer's quarantine
// keeps freed memory, lifting the peak with every text freed), the bytes allocated
// and not freed.
std::size_t HeldBytes() {
#if REEL_TEST_ALLOCATOR_COUNTS
  return __sanitizer_get_current_allocated_bytes();
#else
  return PeakMemoryBytes();
#endif
}

std::string Number(const void* handle) { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }

struct InstanceCall {
  const char* name;
  std::function<void(ReelInstance*, ReelException*)> call;
};

// Every entry point that takes an instance and a record, called on 'reel'.
std::vector<InstanceCall> InstanceCalls() {
  const char* no_options[] = {nullptr};
  return {
      {"add", [](ReelInstance* r, ReelException* e) { EXPECT_EQ(libreel_playlist_add(r, "a.avi", "a", e), 0); }},
      {"add_extended",
       [=](ReelInstance* r, ReelException* e) { EXPECT_EQ(libreel_playlist_add_extended(r, "a.avi", "a", 0, no_options, e), 0); }},
      {"clear", [](ReelInstance* r, ReelException* e) { libreel_playlist_clear(r, e); }},
      {"items_count", [](ReelInstance* r, ReelException* e) { EXPECT_EQ(libreel_playlist_items_count(r, e), 0); }},
      {"isplaying", [](ReelInstance* r, ReelException* e) { EXPECT_EQ(libreel_playlist_isplaying(r, e), 0); }},
      {"play", [](ReelInstance* r, ReelException* e) { libreel_playlist_play(r, 1, 0, nullptr, e); }},
      {"pause", [](ReelInstance* r, ReelException* e) { libreel_playlist_pause(r, e); }},
      {"stop", [](ReelInstance* r, ReelException* e) { libreel_playlist_stop(r, e); }},
      {"next", [](ReelInstance* r, ReelException* e) { libreel_playlist_next(r, e); }},
      {"prev", [](ReelInstance* r, ReelException* e) { libreel_playlist_prev(r, e); }},
      {"get_input", [](ReelInstance* r, ReelException* e) { EXPECT_EQ(libreel_playlist_get_input(r, e), nullptr); }},
      {"get_mute", [](ReelInstance* r, ReelException* e) { EXPECT_EQ(libreel_audio_get_mute(r, e), 0); }},
      {"set_mute", [](ReelInstance* r, ReelException* e) { libreel_audio_set_mute(r, -1, e); }},
      {"get_volume", [](ReelInstance* r, ReelException* e) { EXPECT_EQ(libreel_audio_get_volume(r, e), 0); }},
      {"set_volume", [](ReelInstance* r, ReelException* e) { libreel_audio_set_volume(r, 50, e); }},
  };
}

struct InputCall {
  const char* name;
  std::function<void(ReelInput*, ReelException*)> call;
};

std::vector<InputCall> InputCalls() {
  return {
      {"get_length", [](ReelInput* i, ReelException* e) { EXPECT_EQ(libreel_input_get_length(i, e), 0); }},
      {"get_time", [](ReelInput* i, ReelException* e) { EXPECT_EQ(libreel_input_get_time(i, e), 0); }},
      {"get_position", [](ReelInput* i, ReelException* e) { EXPECT_EQ(libreel_input_get_position(i, e), 0.0); }},
      {"toggle_fullscreen", [](ReelInput* i, ReelException* e) { libreel_toggle_fullscreen(i, e); }},
      {"set_fullscreen", [](ReelInput* i, ReelException* e) { libreel_set_fullscreen(i, e); }},
      {"get_fullscreen", [](ReelInput* i, ReelException* e) { EXPECT_EQ(libreel_get_fullscreen(i, e), 0); }},
      {"get_width", [](ReelInput* i, ReelException* e) { EXPECT_EQ(libreel_video_get_width(i, e), 0); }},
      {"get_height", [](ReelInput* i, ReelException* e) { EXPECT_EQ(libreel_video_get_height(i, e), 0); }},
  };
}

TEST_F(EngineTest, BadInstanceHandlesRaiseAndNameTheHandle) {
  ReelInput* input = Play("av.avi");
  const char* argv[] = {"", "--video=null", "--audio=null", nullptr};
  ReelInstance* destroyed = libreel_new(3, argv, &exc_);
  libreel_destroy(destroyed);
  const struct {
    const char* what;
    ReelInstance* handle;
    std::string message;
  } handles[] = {
      {"null", nullptr, "the instance handle is null"},
      {"destroyed", destroyed, "instance " + Number(destroyed) + " is not live (destroyed, freed or never made)"},
      {"never made", reinterpret_cast<ReelInstance*>(std::uintptr_t{999999}),
       "instance 999999 is not live (destroyed, freed or never made)"},
      {"an input", reinterpret_cast<ReelInstance*>(input), "handle " + Number(input) + " is not an instance"},
  };
  for (const auto& handle : handles) {
    for (const InstanceCall& call : InstanceCalls()) {
      call.call(handle.handle, &exc_);
      EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_HANDLE, handle.message})) << call.name << " on " << handle.what;
    }
  }
  EXPECT_TRUE(Playing()) << "the live instance is untouched";
}

TEST_F(EngineTest, BadInputHandlesRaiseAndNameTheHandle) {
  ReelInput* freed = Play("av.avi");
  libreel_input_free(freed);
  ReelInput* current = libreel_playlist_get_input(reel_, &exc_);
  EXPECT_NE(current, freed) << "a freed handle is not handed out again";
  // A new play makes the input of the one before stale.
  libreel_playlist_play(reel_, 1, 0, nullptr, &exc_);
  ReelInput* replaced = current;
  EXPECT_EQ(TakeRaised(), Raised{});

  const struct {
    const char* what;
    ReelInput* handle;
    std::string message;
  } handles[] = {
      {"null", nullptr, "the input handle is null"},
      {"freed", freed, "input " + Number(freed) + " is not live (destroyed, freed or never made)"},
      {"replaced", replaced, "input " + Number(replaced) + " is not live (destroyed, freed or never made)"},
      {"an instance", reinterpret_cast<ReelInput*>(reel_), "handle " + Number(reel_) + " is not an input"},
  };
  for (const auto& handle : handles) {
    for (const InputCall& call : InputCalls()) {
      call.call(handle.handle, &exc_);
      EXPECT_EQ(TakeRaised(), (Raised{REEL_ERROR_HANDLE, handle.message})) << call.name << " on " << handle.what;
    }
  }
  EXPECT_TRUE(Playing());
}

TEST_F(EngineTest, DestroyingTheInstanceMakesItsInputStale) {
  ReelInput* input = Play("av.avi");
  libreel_destroy(reel_);
  EXPECT_EQ(libreel_input_get_time(input, &exc_), 0);
  EXPECT_EQ(TakeRaised().code, REEL_ERROR_HANDLE);
  // Releasing handles that are gone, or were never there, is harmless.
  libreel_input_free(input);
  libreel_input_free(nullptr);
  libreel_destroy(reel_);
  libreel_destroy(nullptr);
  reel_ = nullptr;
}

TEST_F(EngineTest, NullRecordMakesFailuresSilentNotFatal) {
  EXPECT_EQ(libreel_playlist_items_count(nullptr, nullptr), 0);
  libreel_playlist_play(reel_, 42, 0, nullptr, nullptr);
  EXPECT_EQ(libreel_playlist_get_input(reel_, nullptr), nullptr);
  libreel_exception_clear(nullptr);
  EXPECT_EQ(exc_.code, 0);
}

TEST_F(EngineTest, MessagesStayValidUntilTheRecordIsCleared) {
  libreel_playlist_play(reel_, 41, 0, nullptr, &exc_);
  const char* first = exc_.message;
  ASSERT_NE(first, nullptr);
  const std::string first_text = first;
  // Raised again before it was cleared: the record shows the newer message, and
  // the older one is still readable.
  libreel_playlist_play(reel_, 42, 0, nullptr, &exc_);
  EXPECT_STREQ(exc_.message, "the playlist has no item 42");
  EXPECT_EQ(first_text, "the playlist has no item 41");
  EXPECT_STREQ(first, "the playlist has no item 41");
  EXPECT_EQ(exc_.code, REEL_ERROR_NO_ITEM);

  libreel_exception_clear(&exc_);
  EXPECT_EQ(exc_.code, 0);
  EXPECT_EQ(exc_.message, nullptr);
  // A successful call leaves a clear record clear.
  EXPECT_EQ(libreel_playlist_items_count(reel_, &exc_), 0);
  EXPECT_EQ(exc_.code, 0);
}

// A host that never clears its record: the newest texts stay readable, and what the
// record holds stays bounded however many calls fail into it.
TEST_F(EngineTest, ARecordNeverClearedHoldsABoundedAmount) {
  // Texts of about 30 bytes each. Counted by the allocator, a tenth as many show it
  // as clearly, each call a round trip to the engine's thread, which under
  // ThreadSanitizer on a loaded machine costs up to a third of a millisecond.
#if REEL_TEST_ALLOCATOR_COUNTS
  constexpr int kFailures = 20000;  // over a megabyte, with the strings around them, when all are kept
  constexpr std::size_t kHeldBound = std::size_t{128} << 10;
#else
  constexpr int kFailures = 200000;  // over 10 MB when all are kept
  constexpr std::size_t kHeldBound = std::size_t{4} << 20;
#endif
  const std::size_t before = HeldBytes();
  for (int item = 1; item <= kFailures; ++item) libreel_playlist_play(reel_, 1000000 + item, 0, nullptr, &exc_);
  EXPECT_LE(HeldBytes() - before, kHeldBound);
  std::vector<std::pair<const char*, std::string>> newest;
  for (int item = 1; item <= REEL_MAX_KEPT_MESSAGES; ++item) {
    libreel_playlist_play(reel_, item, 0, nullptr, &exc_);
    newest.emplace_back(exc_.message, "the playlist has no item " + std::to_string(item));
  }
  for (const auto& [message, text] : newest) EXPECT_STREQ(message, text.c_str());
  // The same failure again shows the same text.
  libreel_playlist_play(reel_, REEL_MAX_KEPT_MESSAGES, 0, nullptr, &exc_);
  EXPECT_EQ(exc_.message, newest.back().first);
  EXPECT_STREQ(newest.front().first, newest.front().second.c_str());
}

TEST(EngineNew, ArgumentsAreCheckedAndOptionsParsed) {
  const char* unknown[] = {"/opt/reel", "--fast", nullptr};
  const char* bad_output[] = {"/opt/reel", "--video=tv", nullptr};
  const char* null_text[] = {"/opt/reel", nullptr, nullptr};
  const struct {
    const char* what;
    int argc;
    const char* const* argv;
    std::string message;
  } cases[] = {
      {"unknown option", 2, unknown, "unknown option '--fast'"},
      {"bad output", 2, bad_output, "option '--video=tv': the output is auto, sdl or null"},
      {"null text", 2, null_text, "argument 1 is null"},
      {"null array", 1, nullptr, "the argument array is null but its count is 1"},
      {"negative count", -1, unknown, "the argument count is negative (-1)"},
  };
  for (const auto& bad : cases) {
    ReelException exc{};
    EXPECT_EQ(libreel_new(bad.argc, bad.argv, &exc), nullptr) << bad.what;
    EXPECT_EQ(exc.code, REEL_ERROR_ARGUMENT) << bad.what;
    EXPECT_EQ(std::string(exc.message != nullptr ? exc.message : ""), bad.message) << bad.what;
    libreel_exception_clear(&exc);
  }

  const char* empty_path[] = {"", nullptr};
  const char* all_options[] = {"/opt/reel", "--video=null", "--audio=sdl", "--verbose", nullptr};
  for (const auto& good : {std::pair{1, empty_path}, std::pair{4, all_options}, std::pair{0, (const char**)nullptr}}) {
    ReelException exc{};
    ReelInstance* reel = libreel_new(good.first, good.second, &exc);
    EXPECT_NE(reel, nullptr) << good.first;
    EXPECT_EQ(exc.code, 0) << (exc.message != nullptr ? exc.message : "");
    libreel_destroy(reel);
  }
}

}  // namespace
}  // namespace engine_test
