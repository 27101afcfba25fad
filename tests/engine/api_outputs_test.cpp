// Outputs behind servers that accept a connection and never answer (loopback
// listeners as DISPLAY and as PULSE_SERVER): play returns at once, every other call
// from other threads returns within its bound while the output hangs, playback goes
// on with the null output after the bounded wait, the host hears why, and destroy
// returns. The bounds checked here are far above what reel.h promises and far below
// what a call waiting on the hung server would take (the wait for an output is
// REEL_OUTPUT_OPEN_BOUND_MS), so a loaded machine cannot fail them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "loopback_peer.h"
#include "system.h"

namespace engine_test {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

constexpr milliseconds kCallBound{REEL_OUTPUT_OPEN_BOUND_MS / 4};

// The longest each entry point took, over every call made while it ran.
class CallTimes {
 public:
  template <class Call>
  void Time(const char* name, Call&& call) {
    const auto before = SteadyClock::now();
    call();
    const auto took = std::chrono::duration_cast<milliseconds>(SteadyClock::now() - before);
    std::lock_guard lock(mutex_);
    longest_[name] = std::max(longest_[name], took);
  }
  void ExpectWithin(milliseconds bound) {
    std::lock_guard lock(mutex_);
    for (const auto& [name, took] : longest_) {
      EXPECT_LT(took, bound) << name;
      ::testing::Test::RecordProperty(std::string("longest_ms_") + name, static_cast<int>(took.count()));
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, milliseconds> longest_;
};

class HungServer : public EngineTest {
 protected:
  void SetUp() override {
    for (const char* name : {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"}) unsetenv(name);
  }
  void TearDown() override {
    if (reel_ != nullptr) libreel_destroy(reel_);
    libreel_exception_clear(&exc_);
    unsetenv("PULSE_SERVER");
    unsetenv("DISPLAY");
  }
  void New(const char* video, const char* audio) {
    const char* argv[] = {"", video, audio, nullptr};
    reel_ = libreel_new(3, argv, &exc_);
    ASSERT_NE(reel_, nullptr);
  }

  // Calls every entry point but play and destroy from three threads until told to
  // stop; pauses and resumes (in pairs, so that it plays on) once 'played'.
  void CallFromOtherThreads(CallTimes& times, std::atomic<bool>& done, const std::atomic<bool>& played,
                            std::vector<std::thread>& callers) {
    for (int t = 0; t < 3; ++t) {
      callers.emplace_back([&, t] {
        ReelException exc{};
        while (!done) {
          times.Time("items_count", [&] { libreel_playlist_items_count(reel_, &exc); });
          times.Time("isplaying", [&] { libreel_playlist_isplaying(reel_, &exc); });
          ReelInput* input = nullptr;
          times.Time("get_input", [&] { input = libreel_playlist_get_input(reel_, &exc); });
          times.Time("get_time", [&] { libreel_input_get_time(input, &exc); });
          times.Time("get_length", [&] { libreel_input_get_length(input, &exc); });
          times.Time("get_position", [&] { libreel_input_get_position(input, &exc); });
          times.Time("video_get_width", [&] { libreel_video_get_width(input, &exc); });
          times.Time("get_fullscreen", [&] { libreel_get_fullscreen(input, &exc); });
          times.Time("audio_get_volume", [&] { libreel_audio_get_volume(reel_, &exc); });
          times.Time("audio_set_mute", [&] { libreel_audio_set_mute(reel_, 0, &exc); });
          if (t == 1) times.Time("add", [&] { libreel_playlist_add(reel_, "nothing.avi", nullptr, &exc); });
          if (t == 2 && played) {
            times.Time("pause", [&] { libreel_playlist_pause(reel_, &exc); });
            times.Time("pause", [&] { libreel_playlist_pause(reel_, &exc); });
          }
          libreel_exception_clear(&exc);
        }
      });
    }
  }

  // Plays the clip while other threads call, and returns the events up to PLAYING.
  std::vector<SeenEvent> PlayWhileOthersCall(const char* clip, CallTimes& times) {
    std::atomic<bool> done{false};
    std::atomic<bool> played{false};
    std::vector<std::thread> callers;
    const int id = libreel_playlist_add(reel_, ClipPath(clip).c_str(), "MyVideo", &exc_);
    CallFromOtherThreads(times, done, played, callers);
    times.Time("play", [&] { libreel_playlist_play(reel_, id, 0, nullptr, &exc_); });
    played = true;
    EXPECT_EQ(TakeRaised(), Raised{});
    std::vector<SeenEvent> events = EventsUntil(reel_, REEL_EVENT_PLAYING);
    done = true;
    for (std::thread& caller : callers) caller.join();
    return events;
  }

  // Without the size and the other threads' pauses and resumes.
  std::vector<SeenEvent> WithoutSize(std::vector<SeenEvent> events) {
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const SeenEvent& event) {
                                  return event.type == REEL_EVENT_VIDEO_SIZE || event.type == REEL_EVENT_PAUSED ||
                                         event.type == REEL_EVENT_RESUMED;
                                }),
                 events.end());
    return events;
  }
};

// X numbers its displays from TCP port 6000; nothing when the peer's port is below it.
std::optional<std::string> DisplayFor(const LoopbackPeer& peer) {
  if (peer.port() <= 6000) return std::nullopt;
  return "127.0.0.1:" + std::to_string(peer.port() - 6000);
}

std::optional<std::string> SoundServerFor(const LoopbackPeer& peer) {
  return "tcp:127.0.0.1:" + std::to_string(peer.port());
}

// An output whose server never answers, and how the playback goes on without it.
struct HungOutput {
  const char* name;
  const char* variable;  // that names the server
  std::optional<std::string> (*address)(const LoopbackPeer&);
  const char* video;
  const char* audio;
  std::size_t first_request_bytes;  // what a client sends first, by the server's protocol
  const char* clip;
  bool to_the_end;  // played to its end; otherwise stopped while it plays on
};

void PrintTo(const HungOutput& output, std::ostream* out) { *out << output.name; }

class HungOutputs : public HungServer, public ::testing::WithParamInterface<HungOutput> {};

TEST_P(HungOutputs, CostTheirOutputOnly) {
  const HungOutput& hung = GetParam();
  const LoopbackPeer server(LoopbackPeer::Kind::kSilent);
  const std::optional<std::string> address = hung.address(server);
  ASSERT_TRUE(address) << "port " << server.port() << " names no server";
  setenv(hung.variable, address->c_str(), 1);
  New(hung.video, hung.audio);
  CallTimes times;
  const std::vector<SeenEvent> events = WithoutSize(PlayWhileOthersCall(hung.clip, times));
  ASSERT_EQ(TypesOf(events), (std::vector<int>{REEL_EVENT_ERROR, REEL_EVENT_PLAYING}));
  EXPECT_EQ(events[0].code, REEL_ERROR_OUTPUT);
  EXPECT_NE(events[0].message.find("did not answer"), std::string::npos) << events[0].message;
  EXPECT_GE(server.received(), hung.first_request_bytes) << "the server was never asked";
  ReelInput* input = libreel_playlist_get_input(reel_, &exc_);
  const std::int64_t time = Time(input);
  EXPECT_TRUE(WaitFor([&] { return Time(input) > time; })) << "playback did not go on";
  if (hung.to_the_end) {
    EXPECT_TRUE(WaitFor([&] { return !Playing(); })) << "playback never reached its end";
    EXPECT_EQ(TypesOf(WithoutSize(EventsUntil(reel_, REEL_EVENT_END))), std::vector<int>{REEL_EVENT_END});
  } else {
    times.Time("stop", [&] { libreel_playlist_stop(reel_, &exc_); });
  }
  times.Time("destroy", [&] { libreel_destroy(reel_); });
  reel_ = nullptr;
  times.ExpectWithin(kCallBound);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HungOutputs,
    // X's connection setup is 12 bytes; PulseAudio's frames begin with a descriptor of
    // 20. The ten seconds of the sample play on well past the checks.
    ::testing::Values(
        HungOutput{"display", "DISPLAY", DisplayFor, "--video=auto", "--audio=null", 12, "sample.avi", false},
        HungOutput{"sound", "PULSE_SERVER", SoundServerFor, "--video=null", "--audio=auto", 20, "av.avi", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A window asked for where no display answers: SDL falls back to a driver that shows
// nothing, which is no window, and the host hears so.
TEST_F(HungServer, AWindowAskedForWithoutADisplayIsToldAsNone) {
  const struct {
    const char* what;
    const char* display;  // null: none set
  } cases[] = {{"no display named", nullptr}, {"a display that no server serves", ":64999"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.display != nullptr) setenv("DISPLAY", c.display, 1);
    New("--video=sdl", "--audio=null");
    const int id = libreel_playlist_add(reel_, ClipPath("av.avi").c_str(), "MyVideo", &exc_);
    libreel_playlist_play(reel_, id, 0, nullptr, &exc_);
    ASSERT_EQ(TakeRaised(), Raised{});
    const std::vector<SeenEvent> events = WithoutSize(EventsUntil(reel_, REEL_EVENT_PLAYING));
    ASSERT_EQ(TypesOf(events), (std::vector<int>{REEL_EVENT_ERROR, REEL_EVENT_PLAYING}));
    EXPECT_EQ(events[0].code, REEL_ERROR_OUTPUT);
    EXPECT_NE(events[0].message.find("no window"), std::string::npos) << events[0].message;
    libreel_destroy(reel_);
    reel_ = nullptr;
    unsetenv("DISPLAY");
  }
}

// Stop and destroy while the window's server hangs: neither waits for it.
TEST_F(HungServer, StopAndDestroyDuringTheWaitForTheWindow) {
  const LoopbackPeer display(LoopbackPeer::Kind::kSilent);
  const std::optional<std::string> address = DisplayFor(display);
  ASSERT_TRUE(address) << "port " << display.port() << " names no display";
  setenv("DISPLAY", address->c_str(), 1);
  New("--video=sdl", "--audio=null");
  CallTimes times;
  const int id = libreel_playlist_add(reel_, ClipPath("av.avi").c_str(), "MyVideo", &exc_);
  times.Time("play", [&] { libreel_playlist_play(reel_, id, 0, nullptr, &exc_); });
  ASSERT_EQ(TakeRaised(), Raised{});
  times.Time("stop", [&] { libreel_playlist_stop(reel_, &exc_); });
  EXPECT_EQ(TypesOf(EventsUntil(reel_, REEL_EVENT_STOPPED)),
            (std::vector<int>{REEL_EVENT_VIDEO_SIZE, REEL_EVENT_STOPPED}));
  times.Time("play", [&] { libreel_playlist_play(reel_, id, 0, nullptr, &exc_); });
  times.Time("destroy", [&] { libreel_destroy(reel_); });
  reel_ = nullptr;
  times.ExpectWithin(kCallBound);
}

}  // namespace
}  // namespace engine_test
