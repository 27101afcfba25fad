// The audio output for a machine without a sound system: it takes the samples at
// the pace a device would, so the clock runs as it would with sound. It holds
// nothing ahead: a block counts as played once its period has passed. Its periods
// are measured on the session's time base.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_output.h"
#include "engine_thread.h"
#include "playback_report.h"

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

  ~NullAudioOutput() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  AudioFormat format() const override { return format_; }

  void Start(AudioSource source) override {
    source_ = std::move(source);
    thread_ = std::thread([this] { RunContained("audio output", [this] { Run(); }, source_.on_failure); });
  }

  void SetPaused(bool paused) override {
    {
      std::lock_guard lock(mutex_);
      paused_ = paused;
      // When it was asked, not when this thread gets to it: a late wake-up must not
      // move the periods after a resume.
      paused_changed_at_ = time_->Now();
    }
    wake_.notify_all();
  }

  void Rewind() override {
    {
      std::lock_guard lock(mutex_);
      rewound_ = true;
    }
    wake_.notify_all();
  }

 private:
  void Run() {
    const auto period_frames = static_cast<std::size_t>(format_.sample_rate) * kPeriod.count() / 1000;
    std::vector<float> block(period_frames * static_cast<std::size_t>(format_.channels));
    Playout playout;
    std::unique_lock lock(mutex_);
    double next = time_->Now();
    while (!stop_) {
      if (paused_) {
        // The rest of the period under way still takes its time after the pause:
        // pausing and resuming fast must not play the sound faster.
        const double left = std::max(0.0, next - paused_changed_at_);
        wake_.wait(lock, [&] { return stop_ || !paused_; });
        next = paused_changed_at_ + left;
        continue;
      }
      if (time_->Now() < next) {
        time_->WaitUntil(wake_, lock, next);
        continue;
      }
      lock.unlock();
      const bool drained = PullBlock(source_, block.data(), period_frames, 0, playout);
      if (tap_) tap_(block.data(), period_frames);
      lock.lock();
      if (drained) {
        // Played out: nothing more to take until a seek brings sound again.
        wake_.wait(lock, [&] { return stop_ || rewound_; });
        rewound_ = false;
        next = time_->Now();
        continue;
      }
      next += kPeriodSeconds;
    }
  }

  const AudioFormat format_;
  const std::shared_ptr<const TimeBase> time_;
  const std::function<void(const float*, std::size_t)> tap_;
  AudioSource source_{};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool paused_ = false;
  bool stop_ = false;
  bool rewound_ = false;
  double paused_changed_at_ = 0;  // on the time base
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeNullAudioOutput(AudioFormat format, std::shared_ptr<const TimeBase> time,
                                                 std::string device_failure,
                                                 std::function<void(const float*, std::size_t)> tap) {
  return std::make_unique<NullAudioOutput>(format, std::move(time), device_failure, std::move(tap));
}

}  // namespace reel
