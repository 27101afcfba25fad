// The playback clock, in seconds of media time. Between two anchors it runs with
// the system's steady clock; the audio output anchors it to the samples it plays, so
// the video follows the audio. Paused or frozen, it stands still. It never runs
// backwards: an anchor behind the time already reported holds the clock there until
// the media time catches up.
#pragma once

#include <functional>
#include <mutex>

namespace reel {

class Clock {
 public:
  using TimeSource = std::function<double()>;  // seconds, steady
  static double SteadySeconds();

  explicit Clock(TimeSource now = SteadySeconds) : now_(std::move(now)) {}

  void Start(double media_time);  // running from media_time on
  double Now() const;
  void Anchor(double media_time);  // ignored while paused or frozen
  void Pause();
  void Resume();
  void Freeze();  // for good: the end of playback
  bool Running() const;

 private:
  double ComputeLocked() const;

  TimeSource now_;
  mutable std::mutex mutex_;
  double anchor_media_ = 0;
  double anchor_wall_ = 0;
  bool paused_ = true;
  bool frozen_ = false;
  mutable double last_reported_ = 0;
};

}  // namespace reel
