// The playback clock, in seconds of media time. It stands still until it is
// started: by the audio output once the first sound is really being played, or by
// the session itself when there is no sound. Between two anchors it runs with the
// system's steady clock; the audio output anchors it to the samples it plays, so
// the video follows the audio. Paused or frozen, it stands still. It never runs
// backwards: an anchor behind the time already reported holds the clock there until
// the media time catches up. Nor does it run past a limit, where the sound handed
// to the device ends: waiting for late samples, or at the end of the sound, the
// clock waits with it.
//
// Each seek opens an epoch. What the sound tells the clock (Cue, Start, Anchor,
// Limit, Unlimit) carries the epoch of the samples it comes from, and an update of
// another epoch is ignored: an output hands over a block without the session's
// lock, so a block taken before a seek may report after it, and its times belong to
// the position the seek left.
//
// The one step back: a playback sought beyond where its data ends stands at the
// target until it learns there is nothing there, and then ends where the data did
// (FreezeAt).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>

namespace reel {

class Clock {
 public:
  using TimeSource = std::function<double()>;  // seconds, steady
  static double SteadySeconds();

  using Epoch = std::uint64_t;  // the seek's serial; 0 before the first seek

  explicit Clock(TimeSource now = SteadySeconds) : now_(std::move(now)) {}

  // Each of these is ignored unless epoch is the clock's own.
  void Cue(double media_time, Epoch epoch);     // where it stands until started
  void Start(double media_time, Epoch epoch);   // running from media_time on; once per epoch
  void Start(Epoch epoch);                      // running from where it stands
  void Anchor(double media_time, Epoch epoch);  // ignored unless running
  void Limit(double media_time, Epoch epoch);   // it runs no further than media_time
  void Unlimit(Epoch epoch);

  bool Started() const;
  double Now() const;
  void Pause();                    // also before the start: it then starts paused
  void Resume();
  // A seek, which opens the epoch given: it stands at media_time (backwards too)
  // until started again, without a limit.
  void Seek(double media_time, Epoch epoch);
  void Freeze();  // for good: the end of playback
  void FreezeAt(double media_time);  // for good, at media_time (backwards too)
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
  Epoch epoch_ = 0;
};

}  // namespace reel
