// A window that opens after the playback stopped waiting for it (a display server
// slow to answer, or SDL slow to start): the playback plays on without it at first,
// as it always did, and the window takes over at the next picture. The window here
// is the test's, opened when the test lets it; the playback runs in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "clips.h"
#include "playback/session.h"

namespace reel {
namespace {

using engine_test::ClipPath;
using engine_test::ReadFacts;
using engine_test::WaitFor;

// What the test's window saw, kept beyond the window's life.
struct WindowLog {
  std::mutex mutex;
  std::vector<std::int64_t> pictures;  // the pts of each picture drawn, in order
  std::vector<bool> switches;          // each full-screen switch asked of it
  std::atomic<bool> destroyed{false};
  std::atomic<bool> destroyed_where_made{false};
  std::vector<std::int64_t> Pictures() {
    std::lock_guard lock(mutex);
    return pictures;
  }
};

class TestWindow final : public VideoOutput {
 public:
  TestWindow(std::shared_ptr<FullscreenPort> port, std::shared_ptr<WindowLog> log)
      : port_(std::move(port)), log_(std::move(log)) {}
  ~TestWindow() override {
    log_->destroyed_where_made = std::this_thread::get_id() == made_on_;
    log_->destroyed = true;
  }
  void Present(const AVFrame& frame) override {
    std::lock_guard lock(log_->mutex);
    log_->pictures.push_back(frame.pts);
    ++frames_presented_;
  }
  bool Service() override {
    port_->Serve([this](bool target) {
      std::lock_guard lock(log_->mutex);
      log_->switches.push_back(target);
      return target;
    });
    return true;
  }
  std::optional<std::chrono::milliseconds> ServiceInterval() const override { return std::nullopt; }
  FullscreenPort& port() override { return *port_; }

 private:
  std::shared_ptr<FullscreenPort> port_;
  std::shared_ptr<WindowLog> log_;
  const std::thread::id made_on_ = std::this_thread::get_id();
};

// The opener: tells the playback that the window will be late, then opens it once
// the test lets it (or gives up when the playback no longer wants it, as the
// display probe does, unless it is held as SDL would hold it).
struct SlowDisplay {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::shared_ptr<WindowLog> log = std::make_shared<WindowLog>();
  std::atomic<bool> saw_given_up{false};
  bool heeds_given_up = true;
};

constexpr const char* kSilence = "the test's display did not answer within 1000 ms";

WindowOpener OpenerFor(const std::shared_ptr<SlowDisplay>& display) {
  return [display](const WindowRequest& request, std::string& reason) -> std::unique_ptr<VideoOutput> {
    request.tell_late(kSilence);
    while (display->opened.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
      if (display->heeds_given_up && request.given_up()) {
        display->saw_given_up = true;
        reason = "no longer wanted";
        return nullptr;
      }
    }
    return std::make_unique<TestWindow>(request.port, display->log);
  };
}

struct LatePlayback {
  std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(VirtualTime::Mode::kManual);
  std::shared_ptr<EventQueue> events = std::make_shared<EventQueue>();
  std::mutex tapped_mutex;
  std::vector<std::int64_t> tapped;  // the pts of each picture presented, null output and window alike
  std::unique_ptr<Session> session;

  LatePlayback(const char* clip, const std::shared_ptr<SlowDisplay>& display) {
    EngineOptions engine;
    engine.video = OutputChoice::kSdl;
    engine.audio = OutputChoice::kNull;
    engine.time = time;
    engine.window_opener = OpenerFor(display);
    engine.picture_tap = [this](const AVFrame& frame, double, std::uint64_t) {
      std::lock_guard lock(tapped_mutex);
      tapped.push_back(frame.pts);
    };
    const PlaylistItem item{1, ClipPath(clip), "MyVideo", {}};
    OpenRequest request;
    request.file_name = item.file_name;
    session = std::make_unique<Session>(item, MediaFile(request), engine, std::make_shared<AudioControls>(), events);
  }
  std::vector<std::int64_t> Tapped() {
    std::lock_guard lock(tapped_mutex);
    return tapped;
  }
  // Moves time on once the session waits for it alone, 'steps' times or to the end.
  ::testing::AssertionResult Step(int steps, double step = 0.02) {
    for (int done = 0; done < steps && session->IsPlaying(); ++done) {
      if (!WaitFor([&] { return session->WaitsForTimeAlone(); }))
        return ::testing::AssertionFailure() << "stuck at " << session->TimeMs() << " ms";
      time->Advance(step);
    }
    return ::testing::AssertionSuccess();
  }
  std::vector<Event> Events() {
    std::vector<Event> taken;
    while (std::optional<Event> event = events->Wait(std::chrono::milliseconds(0))) taken.push_back(*event);
    return taken;
  }
};

std::vector<int> TypesOf(const std::vector<Event>& events) {
  std::vector<int> types;
  for (const Event& event : events) types.push_back(event.type);
  return types;
}

enum class When { kWhilePlaying, kWhilePaused };

struct LateWindowCase {
  const char* name;
  const char* clip;
  When when;
};

void PrintTo(const LateWindowCase& c, std::ostream* out) { *out << c.name; }

class LateWindow : public ::testing::TestWithParam<LateWindowCase> {};

TEST_P(LateWindow, TakesOverAtTheNextPictureWithTheHostsFullScreenChoice) {
  const LateWindowCase& c = GetParam();
  const engine_test::ProbedFacts probed = ReadFacts(c.clip);
  ASSERT_GT(probed.frames, 4u);
  auto display = std::make_shared<SlowDisplay>();
  LatePlayback played(c.clip, display);
  Session& session = *played.session;
  ASSERT_TRUE(played.Step(5));
  ASSERT_GT(session.frames_presented(), 0u) << "the null output shows nothing while the window is late";
  EXPECT_FALSE(session.window_shown());
  session.SetFullscreen(true);  // served at once by the null output, and the window's first switch
  if (c.when == When::kWhilePaused) session.TogglePause();
  const std::uint64_t before = session.frames_presented();
  display->open.set_value();
  // The picture on screen comes at once, even while paused: drawn again, not presented anew.
  ASSERT_TRUE(WaitFor([&] { return !display->log->Pictures().empty(); })) << "the late window was never shown into";
  EXPECT_TRUE(session.window_shown());
  EXPECT_EQ(session.frames_presented(), before);
  if (c.when == When::kWhilePaused) session.TogglePause();
  ASSERT_TRUE(played.Step(100000));
  ASSERT_FALSE(session.IsPlaying());

  // Every picture ffprobe decodes presented once, none late or skipped, across both outputs.
  EXPECT_EQ(session.frames_presented(), probed.frames);
  EXPECT_EQ(session.frames_dropped(), 0u);
  EXPECT_EQ(session.frames_late(), 0u);
  const std::vector<std::int64_t> tapped = played.Tapped();
  const std::vector<std::int64_t> drawn = display->log->Pictures();
  ASSERT_EQ(tapped.size(), probed.frames);
  ASSERT_GE(drawn.size(), 2u);
  ASSERT_LT(drawn.size(), tapped.size()) << "the null output showed the first pictures";
  // The window drew the picture the null output showed last, then each one after it.
  const std::vector<std::int64_t> tail(tapped.end() - static_cast<std::ptrdiff_t>(drawn.size()), tapped.end());
  EXPECT_EQ(drawn, tail);
  EXPECT_EQ(drawn.front(), tapped[tapped.size() - drawn.size()]);
  {
    std::lock_guard lock(display->log->mutex);
    EXPECT_EQ(display->log->switches, std::vector<bool>{true});
  }
  std::vector<int> expected{REEL_EVENT_VIDEO_SIZE, REEL_EVENT_ERROR, REEL_EVENT_PLAYING};
  if (c.when == When::kWhilePaused) expected.insert(expected.end(), {REEL_EVENT_PAUSED, REEL_EVENT_RESUMED});
  expected.push_back(REEL_EVENT_END);
  const std::vector<Event> events = played.Events();
  ASSERT_EQ(TypesOf(events), expected);
  EXPECT_EQ(events[1].code, REEL_ERROR_OUTPUT);
  EXPECT_NE(events[1].message.find(kSilence), std::string::npos) << events[1].message;
  played.session.reset();
  EXPECT_TRUE(display->log->destroyed_where_made) << "the window went on another thread than its own";
}

INSTANTIATE_TEST_SUITE_P(Cases, LateWindow,
                         ::testing::Values(LateWindowCase{"while_playing", "video.avi", When::kWhilePlaying},
                                           LateWindowCase{"while_paused", "video.avi", When::kWhilePaused}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window that comes once the playback is over, or that the playback gives up on
// while its display is silent: never shown into, closed on its own thread.
struct UnwantedCase {
  const char* name;
  bool stopped;          // stopped while it plays; otherwise played to its end
  bool heeds_given_up;   // the opener ends when told; otherwise it opens regardless, late
};

void PrintTo(const UnwantedCase& c, std::ostream* out) { *out << c.name; }

class UnwantedWindow : public ::testing::TestWithParam<UnwantedCase> {};

TEST_P(UnwantedWindow, IsNeverShownIntoAndClosesOnItsOwnThread) {
  const UnwantedCase& c = GetParam();
  auto display = std::make_shared<SlowDisplay>();
  display->heeds_given_up = c.heeds_given_up;
  LatePlayback played("video.avi", display);
  Session& session = *played.session;
  ASSERT_TRUE(played.Step(c.stopped ? 5 : 100000));
  if (c.stopped) session.Stop();
  ASSERT_FALSE(session.IsPlaying());
  const int last = c.stopped ? REEL_EVENT_STOPPED : REEL_EVENT_END;
  if (c.heeds_given_up) {
    played.session.reset();  // joins the opener, which ended once given up on
    EXPECT_TRUE(display->saw_given_up);
    EXPECT_FALSE(display->log->destroyed) << "no window was to be made";
  } else {
    display->open.set_value();
    ASSERT_TRUE(WaitFor([&] { return display->log->destroyed.load(); })) << "the late window was never closed";
    EXPECT_TRUE(display->log->destroyed_where_made);
    played.session.reset();
  }
  EXPECT_TRUE(display->log->Pictures().empty());
  const std::vector<Event> events = played.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, last);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.type == REEL_EVENT_ERROR; }), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwantedWindow,
                         ::testing::Values(UnwantedCase{"stopped_while_the_display_is_silent", true, true},
                                           UnwantedCase{"opened_after_the_end", false, false},
                                           UnwantedCase{"ended_while_the_display_is_silent", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reel
