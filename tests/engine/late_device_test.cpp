// An audio device that opens after the playback stopped waiting for it (a sound
// server slow to answer, or one that starts itself slowly): the playback plays on the
// null output at first, as it always did, and the device takes the sound over at the
// end of one of the null output's periods. The device here is the test's, opened when
// the test lets it and asked for each block by the test, as SDL's thread would ask;
// the playback runs in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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
#include "tone_levels.h"

namespace reel {
namespace {

using engine_test::ClipPath;
using engine_test::WaitFor;

class TestDevice;

// The test's side of the device, kept beyond the device's life: what was handed to
// it, and the blocks the test asks of it.
struct DeviceLine {
  std::mutex mutex;  // held while a block is handed over, and by the device's close, as SDL's device lock is
  TestDevice* device = nullptr;  // while it is open
  std::vector<float> heard;      // every sample handed to the device, in order
  std::atomic<bool> started{false};
  std::atomic<bool> closed{false};
  std::atomic<bool> closed_where_opened{false};
  // The device asks for one block of 'frames' frames, as it does each time the block
  // it plays is out; a device not started, or paused, plays silence of its own.
  void Pull(std::size_t frames);
  std::vector<float> Heard() {
    std::lock_guard lock(mutex);
    return heard;
  }
};

class TestDevice final : public AudioOutput {
 public:
  TestDevice(AudioFormat format, std::shared_ptr<DeviceLine> line) : format_(format), line_(std::move(line)) {
    std::lock_guard lock(line_->mutex);
    line_->device = this;
  }
  ~TestDevice() override {
    std::lock_guard lock(line_->mutex);
    line_->device = nullptr;
    line_->closed_where_opened = std::this_thread::get_id() == opened_on_;
    line_->closed = true;
  }
  AudioFormat format() const override { return format_; }
  void Start(AudioSource source) override {
    std::lock_guard lock(line_->mutex);
    source_ = std::move(source);
    line_->started = true;
  }
  void SetPaused(bool paused) override { paused_ = paused; }

  // With the line's mutex held. A device never waits for the decoder: this one stands
  // in for one that is always fed in time, so that no block depends on how fast the
  // machine decodes.
  void HandOverBlock(std::size_t frames) {
    if (!line_->started || paused_) return;
    source_.buffer->AwaitFrames(frames);
    std::vector<float> block(frames * static_cast<std::size_t>(format_.channels));
    PullBlock(source_, block.data(), frames, 1, playout_);
    line_->heard.insert(line_->heard.end(), block.begin(), block.end());
  }

 private:
  const AudioFormat format_;
  const std::shared_ptr<DeviceLine> line_;
  const std::thread::id opened_on_ = std::this_thread::get_id();
  AudioSource source_{};
  std::atomic<bool> paused_{false};
  Playout playout_;
};

void DeviceLine::Pull(std::size_t frames) {
  std::lock_guard lock(mutex);
  if (device != nullptr) device->HandOverBlock(frames);
}

// The opener: tells the playback that the device will be late, then opens it once
// the test lets it (or gives up when the playback no longer wants it, as the sound
// server's probe does, unless it is held as SDL would hold it).
struct SlowServer {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::shared_ptr<DeviceLine> line = std::make_shared<DeviceLine>();
  std::atomic<bool> saw_given_up{false};
  bool heeds_given_up = true;
};

constexpr const char* kSilence = "the test's sound server did not answer within 1000 ms";

DeviceOpener OpenerFor(const std::shared_ptr<SlowServer>& server) {
  return [server](const DeviceRequest& request, std::string& reason) -> std::unique_ptr<AudioOutput> {
    request.tell_late(kSilence);
    while (server->opened.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
      if (server->heeds_given_up && request.given_up()) {
        server->saw_given_up = true;
        reason = "no longer wanted";
        return nullptr;
      }
    }
    return std::make_unique<TestDevice>(request.wanted.format, server->line);
  };
}

// The device's block: SDL's size (sdl_audio_output.cpp).
constexpr std::size_t kDeviceBlock = 1024;
// The null output's period (null_audio_output.cpp).
constexpr double kNullPeriod = 0.02;

struct LatePlayback {
  std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(VirtualTime::Mode::kManual);
  std::shared_ptr<EventQueue> events = std::make_shared<EventQueue>();
  std::shared_ptr<SlowServer> server;
  std::mutex tapped_mutex;
  std::vector<float> tapped;  // what the null output took, in order
  std::unique_ptr<Session> session;
  std::int64_t last_time_ms = 0;

  LatePlayback(const char* clip, std::shared_ptr<SlowServer> slow) : server(std::move(slow)) {
    EngineOptions engine;
    engine.video = OutputChoice::kNull;
    engine.audio = OutputChoice::kSdl;
    engine.time = time;
    engine.device_opener = OpenerFor(server);
    engine.sound_tap = [this](const float* samples, std::size_t frames) {
      std::lock_guard lock(tapped_mutex);
      tapped.insert(tapped.end(), samples, samples + frames * channels);
    };
    const PlaylistItem item{1, ClipPath(clip), "MyVideo", {}};
    OpenRequest request;
    request.file_name = item.file_name;
    session = std::make_unique<Session>(item, MediaFile(request), engine, std::make_shared<AudioControls>(), events);
  }
  std::vector<float> Tapped() {
    std::lock_guard lock(tapped_mutex);
    return tapped;
  }
  // Moves time on by 'step', 'steps' times or to the end, each once the session waits
  // for it alone; with 'device', the device first asks for a block of that length,
  // as it does as it starts and then each time the block it plays is out. The clock may stand, never go back, nor move on by more than the time did.
  ::testing::AssertionResult Step(int steps, bool device = false) {
    const double step = device ? static_cast<double>(kDeviceBlock) / rate : kNullPeriod;
    for (int done = 0; done < steps && session->IsPlaying(); ++done) {
      if (device) server->line->Pull(kDeviceBlock);
      if (!WaitFor([&] { return session->WaitsForTimeAlone(); }))
        return ::testing::AssertionFailure() << "stuck at " << session->TimeMs() << " ms";
      const std::int64_t now_ms = session->TimeMs();
      if (now_ms < last_time_ms || static_cast<double>(now_ms - last_time_ms) > step * 1000.0 + 1.0)
        return ::testing::AssertionFailure() << "the clock went from " << last_time_ms << " to " << now_ms
                                             << " ms in a step of " << step * 1000.0 << " ms";
      last_time_ms = now_ms;
      time->Advance(step);
    }
    return ::testing::AssertionSuccess();
  }
  std::vector<Event> Events() {
    std::vector<Event> taken;
    while (std::optional<Event> event = events->Wait(std::chrono::milliseconds(0))) taken.push_back(*event);
    return taken;
  }
  int channels = 2;
  int rate = 0;
};

std::vector<int> TypesOf(const std::vector<Event>& events) {
  std::vector<int> types;
  for (const Event& event : events) types.push_back(event.type);
  return types;
}

enum class When { kWhilePlaying, kWhilePaused };

struct LateDeviceCase {
  const char* name;
  const char* clip;  // stereo, at the rate of its ffmpeg decode beside it (NAME.f32)
  When when;
};

void PrintTo(const LateDeviceCase& c, std::ostream* out) { *out << c.name; }

class LateDevice : public ::testing::TestWithParam<LateDeviceCase> {};

TEST_P(LateDevice, TakesTheSoundOverWhereTheNullOutputLeftIt) {
  const LateDeviceCase& c = GetParam();
  const engine_test::ProbedFacts probed = engine_test::ReadFacts(c.clip);
  ASSERT_EQ(probed.channels, 2);
  const std::vector<float> decoded = engine_test::ReadSamples(ClipPath(c.clip) + ".f32");
  ASSERT_GT(decoded.size(), static_cast<std::size_t>(probed.sample_rate));  // over half a second
  auto server = std::make_shared<SlowServer>();
  LatePlayback played(c.clip, server);
  played.rate = probed.sample_rate;
  Session& session = *played.session;
  // A fifth of the sound on the null output.
  const auto null_periods = static_cast<int>(static_cast<double>(decoded.size()) / 2 / probed.sample_rate / kNullPeriod / 5);
  ASSERT_TRUE(played.Step(null_periods));
  ASSERT_TRUE(session.Began());
  ASSERT_FALSE(played.Tapped().empty()) << "the null output took nothing while the device was late";
  if (c.when == When::kWhilePaused) session.TogglePause();
  server->open.set_value();
  ASSERT_TRUE(WaitFor([&] { return server->line->started.load(); })) << "the late device was never started";
  if (c.when == When::kWhilePaused) {
    server->line->Pull(kDeviceBlock);  // paused: the device plays silence of its own, and takes nothing
    EXPECT_TRUE(server->line->Heard().empty());
    session.TogglePause();
  }
  ASSERT_TRUE(played.Step(100000, /*device=*/true));
  ASSERT_FALSE(session.IsPlaying());
  ASSERT_TRUE(WaitFor([&] { return server->line->closed.load(); })) << "the device stayed open after the end";

  // The null output's samples and then the device's are ffmpeg's decode, each sample
  // once and none left out, and silence after it.
  const std::vector<float> on_null = played.Tapped();
  const std::vector<float> on_device = server->line->Heard();
  ASSERT_LT(on_null.size(), decoded.size());
  std::vector<float> heard = on_null;
  heard.insert(heard.end(), on_device.begin(), on_device.end());
  ASSERT_GE(heard.size(), decoded.size());
  std::size_t differing = 0;
  std::size_t first_difference = 0;
  for (std::size_t i = decoded.size(); i-- > 0;) {
    if (std::fabs(heard[i] - decoded[i]) > 1e-5f) {
      ++differing;
      first_difference = i;
    }
  }
  EXPECT_EQ(differing, 0u) << "first at frame " << first_difference / 2 << ", the device's first frame being "
                           << on_null.size() / 2;
  EXPECT_TRUE(std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(decoded.size()), heard.end(),
                          [](float sample) { return sample == 0.0f; }))
      << "sound after the end of the decode";
  EXPECT_GE(session.TimeMs(), probed.duration_ms - 50) << "the clock did not follow the device to the end";

  std::vector<int> expected{REEL_EVENT_ERROR, REEL_EVENT_PLAYING};
  if (c.when == When::kWhilePaused) expected.insert(expected.end(), {REEL_EVENT_PAUSED, REEL_EVENT_RESUMED});
  expected.push_back(REEL_EVENT_END);
  const std::vector<Event> events = played.Events();
  ASSERT_EQ(TypesOf(events), expected);
  EXPECT_EQ(events[0].code, REEL_ERROR_OUTPUT);
  EXPECT_NE(events[0].message.find(kSilence), std::string::npos) << events[0].message;
}

INSTANTIATE_TEST_SUITE_P(Cases, LateDevice,
                         ::testing::Values(LateDeviceCase{"pcm_while_playing", "tone-s16.wav", When::kWhilePlaying},
                                           LateDeviceCase{"pcm_while_paused", "tone-s16.wav", When::kWhilePaused},
                                           LateDeviceCase{"flac_while_playing", "tone.flac", When::kWhilePlaying}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that comes once the playback is over, or that the playback gives up on
// while its server is silent: never handed a sample, closed on its own thread.
struct UnwantedCase {
  const char* name;
  bool stopped;         // stopped while it plays; otherwise played to its end
  bool heeds_given_up;  // the opener ends when told; otherwise it opens regardless, late
};

void PrintTo(const UnwantedCase& c, std::ostream* out) { *out << c.name; }

class UnwantedDevice : public ::testing::TestWithParam<UnwantedCase> {};

TEST_P(UnwantedDevice, IsNeverPlayedIntoAndClosesOnItsOwnThread) {
  const UnwantedCase& c = GetParam();
  auto server = std::make_shared<SlowServer>();
  server->heeds_given_up = c.heeds_given_up;
  LatePlayback played("tone-s16.wav", server);
  played.rate = engine_test::ReadFacts("tone-s16.wav").sample_rate;
  Session& session = *played.session;
  ASSERT_TRUE(played.Step(c.stopped ? 5 : 100000));
  if (c.stopped) session.Stop();
  ASSERT_FALSE(session.IsPlaying());
  if (c.heeds_given_up) {
    played.session.reset();  // joins the opener, which ended once given up on
    EXPECT_TRUE(server->saw_given_up);
    EXPECT_FALSE(server->line->closed) << "no device was to be opened";
  } else {
    server->open.set_value();
    ASSERT_TRUE(WaitFor([&] { return server->line->closed.load(); })) << "the late device was never closed";
    EXPECT_TRUE(server->line->closed_where_opened);
    played.session.reset();
  }
  EXPECT_FALSE(server->line->started);
  EXPECT_TRUE(server->line->Heard().empty());
  const std::vector<Event> events = played.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, c.stopped ? REEL_EVENT_STOPPED : REEL_EVENT_END);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.type == REEL_EVENT_ERROR; }), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwantedDevice,
                         ::testing::Values(UnwantedCase{"stopped_while_the_server_is_silent", true, true},
                                           UnwantedCase{"opened_after_a_stop", true, false},
                                           UnwantedCase{"opened_after_the_end", false, false},
                                           UnwantedCase{"ended_while_the_server_is_silent", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reel
