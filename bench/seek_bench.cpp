// reel_seek_bench CLIP MS...: plays CLIP on the null outputs and, once it plays,
// seeks to each target in turn (milliseconds), timing each from the call of
// libreel_input_set_time to its REEL_EVENT_SEEK_DONE (the target's first picture
// shown and its first sound taken); between seeks it plays on for a moment, as a
// viewer's would. Writes "seek_ms=TARGET:MS" lines, and "set_time_call_ms=" for
// each call itself, for bench/seek.sh. Links the engine itself: the program's
// binding resolves the original entry points only.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "reel.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Fail(const char* what, const ReelException& exc) {
  std::fprintf(stderr, "reel_seek_bench: %s: %s\n", what, exc.message != nullptr ? exc.message : "failed");
  return 1;
}

// Takes events until one of that type; false when none came within 10 s.
bool AwaitEvent(ReelInstance* reel, int type) {
  ReelEvent event{};
  ReelException exc{};
  while (libreel_event_wait(reel, 10000, &event, &exc) == 1)
    if (event.type == type) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: reel_seek_bench CLIP MS...\n");
    return 2;
  }
  ReelException exc{};
  const char* const options[] = {"", "--video=null", "--audio=null", nullptr};
  ReelInstance* reel = libreel_new(3, options, &exc);
  if (reel == nullptr) return Fail("libreel_new", exc);
  const int item = libreel_playlist_add(reel, argv[1], nullptr, &exc);
  libreel_playlist_play(reel, item, 0, nullptr, &exc);
  if (exc.code != 0) return Fail("play", exc);
  ReelInput* input = libreel_playlist_get_input(reel, &exc);
  if (!AwaitEvent(reel, REEL_EVENT_PLAYING)) return Fail("no REEL_EVENT_PLAYING", exc);
  for (int i = 2; i < argc; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long long target = std::atoll(argv[i]);
    const Clock::time_point start = Clock::now();
    libreel_input_set_time(input, target, &exc);
    const double call = MillisecondsSince(start);
    if (exc.code != 0) return Fail("libreel_input_set_time", exc);
    if (!AwaitEvent(reel, REEL_EVENT_SEEK_DONE)) return Fail("no REEL_EVENT_SEEK_DONE", exc);
    std::printf("seek_ms=%lld:%.2f\nset_time_call_ms=%.3f\n", target, MillisecondsSince(start), call);
  }
  libreel_input_free(input);
  libreel_destroy(reel);
  return 0;
}
