// The playback clock, in seconds of media time. It stands still until it is
// started: by the audio output once the first sound is really being played, or by
// the session itself when there is no sound. Between two anchors it runs with the
// system's steady clock; the audio output anchors it to the samples it plays, so
// the video follows the audio. Paused or frozen, it stands still. It never runs
// backwards: an anchor behind the time already reported holds the clock there until
// the media time catches up. Nor does it run past a limit, where the sound handed
// to the device ends: waiting for late samples, or at the end of the sound, the
// clock waits with it.
#pragma once

#include <functional>
#include <limits>
#include <mutex>

namespace reel {

class Clock {
 public:
  using TimeSource = std::function<double()>;  // seconds, steady
  static double SteadySeconds();

  explicit Clock(TimeSource now = SteadySeconds) : now_(std::move(now)) {}

  void Cue(double media_time);     // where it stands until started
  void Start(double media_time);   // running from media_time on; once only
  void Start();                    // running from where it stands
  bool Started() const;
  double Now() const;
  void Anchor(double media_time);  // ignored unless running
  void Limit(double media_time);   // it runs no further than media_time
  void Unlimit();
  void Pause();                    // also before the start: it then starts paused
  void Resume();
  // A seek: it stands at media_time (backwards too) until started again, without a limit.
  void Seek(double media_time);
  void Freeze();  // for good: the end of playback
  bool Running() const;
  // Running, but standing at its limit: it waits for the sound.
  bool Held() const;

 private:
  double ComputeLocked() const;
  bool RunningLocked() const { return started_ && !paused_ && !frozen_; }

  TimeSource now_;
  mutable std::mutex mutex_;
  double anchor_media_ = 0;
  double anchor_wall_ = 0;
  bool started_ = false;
  bool paused_ = false;
  bool frozen_ = false;
  double limit_ = std::numeric_limits<double>::infinity();
  mutable double last_reported_ = 0;
};

}  // namespace reel
