/*
 * Derives media time from a pair, an anchored media time and the steady-clock reading taken with
 * it, plus the seconds elapsed since. Starting, anchoring, pausing and seeking rewrite parts of
 * that pair under one mutex, and Now reads it through ComputeLocked, which remembers the highest
 * value given out. Seek adopts a new epoch and clears started_, so time moves again only after a
 * Start carrying that epoch.
 */
#include "playback/clock.h"

#include <algorithm>
#include <chrono>

namespace reel {

double Clock::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Clock::Cue(double media_time, Epoch epoch) {
  std::lock_guard lock(mutex_);
  if (started_ || epoch != epoch_) return;
  anchor_media_ = media_time;
  last_reported_ = media_time;
}

void Clock::Start(double media_time, Epoch epoch) {
  std::lock_guard lock(mutex_);
  if (started_ || frozen_ || epoch != epoch_) return;
  anchor_media_ = media_time;
  anchor_wall_ = now_();
  last_reported_ = media_time;
  started_ = true;
}

void Clock::Start(Epoch epoch) {
  std::lock_guard lock(mutex_);
  if (started_ || frozen_ || epoch != epoch_) return;
  anchor_wall_ = now_();
  started_ = true;
}

bool Clock::Started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

double Clock::ComputeLocked() const {
  // Anchored at 10.0 with a limit of 10.2, half a second later gives min(10.5, 10.2) = 10.2. A
  // limit behind the anchor holds the clock at the anchor.
  const double computed =
      RunningLocked() ? std::min(anchor_media_ + (now_() - anchor_wall_), std::max(limit_, anchor_media_)) : anchor_media_;
  last_reported_ = std::max(last_reported_, computed);
  return last_reported_;
}

double Clock::Now() const {
  std::lock_guard lock(mutex_);
  return ComputeLocked();
}

void Clock::Anchor(double media_time, Epoch epoch) {
  std::lock_guard lock(mutex_);
  if (!RunningLocked() || epoch != epoch_) return;
  anchor_media_ = media_time;
  anchor_wall_ = now_();
}

void Clock::Limit(double media_time, Epoch epoch) {
  std::lock_guard lock(mutex_);
  if (epoch != epoch_) return;
  limit_ = media_time;
}

// Runs on from where it stands: the time it waited at the limit is not skipped.
void Clock::Unlimit(Epoch epoch) {
  std::lock_guard lock(mutex_);
  if (epoch != epoch_) return;
  if (RunningLocked()) {
    anchor_media_ = ComputeLocked();
    anchor_wall_ = now_();
  }
  limit_ = std::numeric_limits<double>::infinity();
}

void Clock::Pause() {
  std::lock_guard lock(mutex_);
  if (paused_ || frozen_) return;
  // Must precede paused_: once that is set, ComputeLocked returns the bare anchor and the time run
  // since would be lost.
  anchor_media_ = ComputeLocked();
  paused_ = true;
}

void Clock::Resume() {
  std::lock_guard lock(mutex_);
  if (!paused_ || frozen_) return;
  anchor_wall_ = now_();
  paused_ = false;
}

void Clock::Seek(double media_time, Epoch epoch) {
  std::lock_guard lock(mutex_);
  if (frozen_) return;
  epoch_ = epoch;
  anchor_media_ = media_time;
  // Without this reset, the maximum in ComputeLocked would undo a backward seek. paused_ is kept,
  // so a paused clock stays paused.
  last_reported_ = media_time;
  started_ = false;
  limit_ = std::numeric_limits<double>::infinity();
}

void Clock::Freeze() {
  std::lock_guard lock(mutex_);
  anchor_media_ = ComputeLocked();
  frozen_ = true;
}

void Clock::FreezeAt(double media_time) {
  std::lock_guard lock(mutex_);
  if (frozen_) return;
  anchor_media_ = media_time;
  last_reported_ = media_time;
  frozen_ = true;
}

bool Clock::Held() const {
  std::lock_guard lock(mutex_);
  // Compares the uncapped sum, since Now may stop at the limit.
  return RunningLocked() && anchor_media_ + (now_() - anchor_wall_) >= limit_;
}

bool Clock::Running() const {
  std::lock_guard lock(mutex_);
  return RunningLocked();
}

}  // namespace reel
