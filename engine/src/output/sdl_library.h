// The process's use of SDL. SDL's init and quit calls are not thread-safe and its
// video is driven from one thread only, so every session goes through a lease:
// audio leases can be held by many sessions at once, the video lease by one (its
// presenting thread, which makes, uses and ends SDL video on that same thread).
// SDL_Quit runs when the last lease ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace reel {

class SdlLease {
 public:
  enum class Kind { kAudio, kVideo };
  // Null with a reason when SDL cannot be started for that kind, or (video) when
  // another session's thread holds SDL video. Waits for another output's start of
  // SDL to end (which a slow sound or display server may make long) until given_up
  // says the output is no longer wanted.
  static std::unique_ptr<SdlLease> Acquire(Kind kind, const std::function<bool()>& given_up, std::string& reason);
  ~SdlLease();
  SdlLease(const SdlLease&) = delete;
  SdlLease& operator=(const SdlLease&) = delete;

 private:
  explicit SdlLease(Kind kind) : kind_(kind) {}
  Kind kind_;
};

// What SDL keeps for a thread that it did not start (its error text, at least)
// is freed only by that thread itself: one of these lives as long as an engine
// thread that calls SDL, and frees it as the thread ends.
class SdlThreadStorage {
 public:
  SdlThreadStorage() = default;
  ~SdlThreadStorage();
  SdlThreadStorage(const SdlThreadStorage&) = delete;
  SdlThreadStorage& operator=(const SdlThreadStorage&) = delete;
};

// Whether there is a sound system for SDL to reach. Without one SDL's drivers print
// pages of errors while they fail, so the engine does not try them at all.
bool SoundSystemReachable();

// Whether there is a display for an SDL window (or SDL was told which driver to use).
bool DisplayReachable();

}  // namespace reel
