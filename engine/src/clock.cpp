/*
 * Derives media time from an anchor pair: media 10 s set at wall 100 s reads 12.5 s at wall 102.5
 * s. The public members that touch this state take mutex_, and ComputeLocked expects it held.
 */
#include "clock.h"

#include <algorithm>
#include <chrono>

namespace reel {

double Clock::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Clock::Start(double media_time) {
  std::lock_guard lock(mutex_);
  anchor_media_ = media_time;
  anchor_wall_ = now_();
  // Resetting this lets a restart begin earlier than the last reported time.
  last_reported_ = media_time;
  paused_ = false;
  frozen_ = false;
}

double Clock::ComputeLocked() const {
  const double computed = paused_ ? anchor_media_ : anchor_media_ + (now_() - anchor_wall_);
  last_reported_ = std::max(last_reported_, computed);
  return last_reported_;
}

double Clock::Now() const {
  std::lock_guard lock(mutex_);
  return ComputeLocked();
}

void Clock::Anchor(double media_time) {
  std::lock_guard lock(mutex_);
  if (paused_) return;
  anchor_media_ = media_time;
  anchor_wall_ = now_();
}

void Clock::Pause() {
  std::lock_guard lock(mutex_);
  if (paused_) return;
  anchor_media_ = ComputeLocked();
  paused_ = true;
}

void Clock::Resume() {
  std::lock_guard lock(mutex_);
  if (!paused_ || frozen_) return;
  // Pause stored the media time, so moving only the wall anchor leaves the paused span out.
  anchor_wall_ = now_();
  paused_ = false;
}

void Clock::Freeze() {
  std::lock_guard lock(mutex_);
  if (!paused_) anchor_media_ = ComputeLocked();
  paused_ = true;
  frozen_ = true;
}

bool Clock::Running() const {
  std::lock_guard lock(mutex_);
  return !paused_;
}

}  // namespace reel
