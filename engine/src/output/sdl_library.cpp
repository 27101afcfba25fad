#include "output/sdl_library.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace reel {
namespace {

// How often a start that waits for the turn asks whether it is still wanted.
constexpr std::chrono::milliseconds kLookAgain{10};

// One start or quit of SDL at a time: the one that has the turn touches SDL and the
// counts below; the mutex is held only to hand the turn over, never across SDL.
struct SdlUse {
  std::mutex mutex;  // guards busy and the quits owed
  std::condition_variable changed;
  bool busy = false;
  // Releases that found the turn taken for longer than kReleaseWait (a start that
  // hangs in its server): the holder of the next turn quits for them.
  int audio_quits_owed = 0;
  bool video_quit_owed = false;
  // --- Touched only with the turn ---
  int audio_leases = 0;
  bool video_leased = false;
};

// Never destroyed: a session still playing at the host's exit ends its lease after
// the static destructors have run.
SdlUse& Use() {
  static SdlUse* const use = new SdlUse;
  return *use;
}

// The turn, waited for at most 'wait', or (a start) until given up: a start is not
// thread-safe, so one waits for the other, but never once its output is not wanted.
class Turn {
 public:
  Turn(SdlUse& use, std::chrono::milliseconds wait) : use_(use) {
    std::unique_lock lock(use_.mutex);
    held_ = use_.changed.wait_for(lock, wait, [&] { return !use_.busy; });
    if (held_) use_.busy = true;
  }
  Turn(SdlUse& use, const std::function<bool()>& given_up) : use_(use) {
    std::unique_lock lock(use_.mutex);
    while (use_.busy && !given_up()) use_.changed.wait_for(lock, kLookAgain);
    held_ = !use_.busy;
    if (held_) use_.busy = true;
  }
  ~Turn() {
    if (!held_) return;
    std::lock_guard lock(use_.mutex);
    use_.busy = false;
    use_.changed.notify_all();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  bool held() const { return held_; }

 private:
  SdlUse& use_;
  bool held_ = false;
};

// How long a release waits for the turn. A start normally ends, by success or
// failure, but one whose display server answered the first question and then hung
// never does: the release then leaves its quit owed rather than hold its playback's
// end (and destroy) with it.
constexpr std::chrono::milliseconds kReleaseWait{500};

// With the turn: what releases that could not have it left owed.
void QuitOwed(SdlUse& use) {
  int audio_quits = 0;
  bool video_quit = false;
  {
    std::lock_guard lock(use.mutex);
    std::swap(audio_quits, use.audio_quits_owed);
    std::swap(video_quit, use.video_quit_owed);
  }
  for (; audio_quits > 0; --audio_quits) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    --use.audio_leases;
  }
  if (video_quit) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    use.video_leased = false;
  }
}

// Whether SDL's video went to a driver that shows nothing, which it falls back to
// when no display answers, though none was asked for (SDL_VIDEODRIVER).
bool DrawsNowhere() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return true;
  const std::string_view chosen(driver);
  if (chosen != "offscreen" && chosen != "dummy") return false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return asked == nullptr || std::string_view(asked).find(chosen) == std::string_view::npos;
}

}  // namespace

std::unique_ptr<SdlLease> SdlLease::Acquire(Kind kind, const std::function<bool()>& given_up, std::string& reason) {
  SdlUse& use = Use();
  const Turn turn(use, given_up);
  if (!turn.held()) {
    reason = "no longer wanted while another output started SDL";
    return nullptr;
  }
  QuitOwed(use);
  if (kind == Kind::kVideo && use.video_leased) {
    reason = "another instance's window already uses SDL video";
    return nullptr;
  }
  const Uint32 subsystem = kind == Kind::kVideo ? SDL_INIT_VIDEO : SDL_INIT_AUDIO;
  // SIGINT and SIGTERM belong to the host program: SDL would otherwise turn them
  // into a quit event of its own, and Ctrl+C would close the window instead of
  // ending the program. Overriding, since no environment setting changes that.
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(subsystem) != 0) {
    reason = SDL_GetError();
    if (use.audio_leases == 0 && !use.video_leased) SDL_Quit();
    return nullptr;
  }
  if (kind == Kind::kVideo && DrawsNowhere()) {
    reason = std::string("SDL found no display it can show on (it fell back to its ") + SDL_GetCurrentVideoDriver() +
             " driver)";
    SDL_QuitSubSystem(subsystem);
    if (use.audio_leases == 0) SDL_Quit();
    return nullptr;
  }
  if (kind == Kind::kVideo) {
    use.video_leased = true;
  } else {
    ++use.audio_leases;
  }
  return std::unique_ptr<SdlLease>(new SdlLease(kind));
}

SdlLease::~SdlLease() {
  SdlUse& use = Use();
  const Turn turn(use, kReleaseWait);
  if (!turn.held()) {
    std::lock_guard lock(use.mutex);
    if (kind_ == Kind::kVideo) {
      use.video_quit_owed = true;
    } else {
      ++use.audio_quits_owed;
    }
    return;
  }
  QuitOwed(use);
  if (kind_ == Kind::kVideo) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    use.video_leased = false;
  } else {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    --use.audio_leases;
  }
  if (use.audio_leases == 0 && !use.video_leased) SDL_Quit();
}

SdlThreadStorage::~SdlThreadStorage() { SDL_TLSCleanup(); }

}  // namespace reel
