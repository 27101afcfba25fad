#include "sdl_library.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace reel {
namespace {

struct SdlUse {
  std::mutex mutex;
  int audio_leases = 0;
  bool video_leased = false;
};

SdlUse& Use() {
  static SdlUse use;
  return use;
}

}  // namespace

std::unique_ptr<SdlLease> SdlLease::Acquire(Kind kind, std::string& reason) {
  SdlUse& use = Use();
  std::lock_guard lock(use.mutex);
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
  if (kind == Kind::kVideo) {
    use.video_leased = true;
  } else {
    ++use.audio_leases;
  }
  return std::unique_ptr<SdlLease>(new SdlLease(kind));
}

SdlLease::~SdlLease() {
  SdlUse& use = Use();
  std::lock_guard lock(use.mutex);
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
