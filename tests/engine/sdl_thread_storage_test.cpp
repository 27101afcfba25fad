// What SDL keeps for a thread it did not start: the engine's presenting thread,
// one per play, sets SDL's error text at least once (every SDL window does). The
// storage has to end with the thread; under AddressSanitizer a thread that leaves
// it behind fails the test with a leak report when the test process ends.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <thread>

#include "output/sdl_library.h"

namespace reel {
namespace {

TEST(SdlThreadStorage, EndsWithTheThreadThatMadeSdlKeepIt) {
  for (int play = 1; play <= 3; ++play) {
    std::string error;
    std::thread presenter([&] {
      const SdlThreadStorage storage;
      SDL_SetError("play %d", play);
      error = SDL_GetError();
    });
    presenter.join();
    EXPECT_EQ(error, "play " + std::to_string(play));
  }
}

}  // namespace
}  // namespace reel
