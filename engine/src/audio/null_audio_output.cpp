// The audio output for a machine without a sound system: it takes the samples at
// the pace a device would, so the clock runs as it would with sound. It holds
// nothing ahead: a block counts as played once its period has passed. Its periods
// are measured on the session's time base.
//
// Unlike a device it never runs short: nobody hears it, so where a device would
// play silence until the decoder catches up, it waits for a whole period's samples
// and spends no time meanwhile (the clock stands at the end of the sound handed
// over either way). So a time base that moves only when told (a test's) never
// moves past a period whose samples were not there yet: before the first sound
// that period would have been spent on nothing, and the clock, which the first
// sound starts, would wait for a time that never comes.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "playback/engine_thread.h"
#include "playback/playback_report.h"

namespace reel {
namespace {

constexpr std::chrono::milliseconds kPeriod{20};
constexpr double kPeriodSeconds = std::chrono::duration<double>(kPeriod).count();

class NullAudioOutput final : public AudioOutput {
 public:
  NullAudioOutput(AudioFormat format, std::shared_ptr<const TimeBase> time, const std::string& device_failure,
                  std::function<void(const float*, std::size_t)> tap)
      : format_(format), time_(std::move(time)), tap_(std::move(tap)) {
    if (!device_failure.empty()) notice_ = "not heard: no audio device: " + device_failure;
    ReportAudio(notice_);
  }

  ~NullAudioOutput() override { StopThread(); }

  AudioFormat format() const override { return format_; }

  void Start(AudioSource source) override {
    source_ = std::move(source);
    thread_ = std::thread([this] { RunContained("audio output", [this] { Run(); }, source_.on_failure); });
  }

  void SetPaused(bool paused) override {
    {
      std::lock_guard lock(mutex_);
      if (paused && !paused_) paused_at_ = time_->Now();
      if (!paused && paused_) paused_for_ += time_->Now() - paused_at_;
      paused_ = paused;
    }
    wake_.notify_all();
  }

  // The device that takes over reads on from the first sample this one did not take.
  void StopTaking() override {
    if (!StopThread()) return;
    source_.buffer->ReclaimReader();
  }

  void Rewind() override {
    {
      std::lock_guard lock(mutex_);
      rewound_ = true;
    }
    wake_.notify_all();
  }

 private:
  // True when it stopped a thread that had been started.
  bool StopThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return false;
    source_.buffer->ReleaseReader();
    thread_.join();
    return true;
  }

  void Run() {
    const auto period_frames = static_cast<std::size_t>(format_.sample_rate) * kPeriod.count() / 1000;
    std::vector<float> block(period_frames * static_cast<std::size_t>(format_.channels));
    Playout playout;
    std::unique_lock lock(mutex_);
    double next = time_->Now();
    while (!stop_) {
      // The period under way takes the rest of its time after a pause, whether or
      // not this thread saw the pause (the host may pause and resume while it waits):
      // pausing and resuming must not play the sound faster.
      next += paused_for_;
      paused_for_ = 0;
      if (paused_) {
        wake_.wait(lock, [&] { return stop_ || !paused_; });
        continue;
      }
      if (!time_->Reached(next)) {
        time_->WaitUntil(wake_, lock, next);
        continue;
      }
      lock.unlock();
      // Holding nothing ahead, it has played all it was given: short of a period, it stands dry.
      if (playout.sounded) TellIfDry(source_, period_frames, playout);
      const bool awaited = source_.buffer->AwaitFrames(period_frames);
      lock.lock();
      if (stop_) break;
      if (paused_) continue;
      const double now = time_->Now();
      // A period begins once its samples are there: the time they were awaited in is
      // not sound, as a device's silence in an underrun is not; nor is any time before
      // the first sound, which starts the clock.
      if (awaited || !playout.sounded) next = std::max(next, now);
      // Woken late (time moved on by more than a period at once, or this thread was
      // not run in time), the block is that far in already.
      const double late = now - next;
      lock.unlock();
      const bool drained = PullBlock(source_, block.data(), period_frames, 0, playout, late);
      if (tap_) tap_(block.data(), period_frames);
      lock.lock();
      if (drained) {
        // Played out: nothing more to take until a seek brings sound again.
        wake_.wait(lock, [&] { return stop_ || rewound_; });
        rewound_ = false;
        next = time_->Now();
        continue;
      }
      // Samples left out for being due before the first sound give no period.
      if (playout.sounded) next += kPeriodSeconds;
    }
  }

  const AudioFormat format_;
  const std::shared_ptr<const TimeBase> time_;
  const std::function<void(const float*, std::size_t)> tap_;
  AudioSource source_{};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool paused_ = false;
  double paused_at_ = 0;   // when the pause under way began, on the time base
  double paused_for_ = 0;  // time paused that the period under way has not yet taken in
  bool stop_ = false;
  bool rewound_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeNullAudioOutput(AudioFormat format, std::shared_ptr<const TimeBase> time,
                                                 std::string device_failure,
                                                 std::function<void(const float*, std::size_t)> tap) {
  return std::make_unique<NullAudioOutput>(format, std::move(time), device_failure, std::move(tap));
}

}  // namespace reel
