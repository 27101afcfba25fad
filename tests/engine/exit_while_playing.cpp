// A host that ends its process while an instance still plays and another of its
// threads is still calling the engine: exit runs the static destructors while both
// the engine's threads and that caller go on. The engine's process-wide state must
// outlive them all, so the process ends quietly with status 0.
//   exit_while_playing CLIP
#include <atomic>
#include <cstdio>
#include <thread>

#include "reel.h"

namespace {

// Not on main's stack: the caller outlives main's frame.
std::atomic<bool> calling{false};
ReelInstance* reel = nullptr;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ReelException exc{};
  const char* options[] = {"", "--video=null", "--audio=null", nullptr};
  reel = libreel_new(3, options, &exc);
  const int id = libreel_playlist_add(reel, argv[1], "clip", &exc);
  libreel_playlist_play(reel, id, 0, nullptr, &exc);
  if (exc.code != 0 || libreel_playlist_isplaying(reel, &exc) != 1) {
    std::fprintf(stderr, "%s does not play: %s\n", argv[1], exc.message != nullptr ? exc.message : "");
    return 1;
  }
  std::thread caller([] {
    ReelException raised{};
    // Bounded, though exit comes long before the end: handle lookups and the
    // engine's message store, as fast as they go. Nothing here throws inside the
    // engine, so what runs is the engine's own code and state.
    for (long i = 0; i < 100000000; ++i) {
      libreel_playlist_isplaying(reel, &raised);
      libreel_exception_clear(&raised);
      calling.store(true);
    }
  });
  caller.detach();
  while (!calling.load()) std::this_thread::yield();
  return 0;
}
