// reel_bench: the engine's side of the benchmark, bound at run time through
// Reel_Control::LoadReel exactly as reel-demo binds it (the library is found through
// the system's search or the InstallDir setting).
//
//   reel_bench play CLIP   plays CLIP on null outputs to its end; writes "play-call"
//                          just before libreel_playlist_play, the moment its first
//                          picture is timed from (the engine, run with
//                          REEL_PLAYBACK_REPORT, writes when it shows that picture)
//   reel_bench window CLIP the same with the engine's own choice of video output (a
//                          window where DISPLAY names a display), sound still null
//   reel_bench bind        LoadReel in a fresh process, then the resolution alone
//   reel_bench dlopen      the library's dlopen alone, in a fresh process
//
// Each mode writes "name=value" lines on standard output for bench/bench.py; the
// process's CPU time and peak memory are read by whoever waits for it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Reel_Control.h"
#include "console.h"
#include "platform.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Report(const char* name, double value) { std::printf("%s=%.4f\n", name, value); }

int Fail(const std::string& what) {
  console::Flush();  // the binding's own lines, if it wrote any
  std::fprintf(stderr, "reel_bench: %s\n", what.c_str());
  return 1;
}

// The engine's message for a raised record, or a fallback when it gave none.
std::string Raised(const ReelException& exc) {
  return exc.message != nullptr ? exc.message : "error " + std::to_string(exc.code);
}

int Bind() {
  const Clock::time_point start = Clock::now();
  if (Reel_Control::LoadReel() != Reel_Control::kReelOk) return Fail("LoadReel failed");
  Report("load_reel_ms", MillisecondsSince(start));
  // The library stays loaded, so a second LoadReel only resolves the entry points.
  const Clock::time_point again = Clock::now();
  if (Reel_Control::LoadReel() != Reel_Control::kReelOk) return Fail("LoadReel failed the second time");
  Report("resolve_ms", MillisecondsSince(again));
  return 0;
}

int OpenLibraryOnly() {
  // The same file LoadReel opens when the system's search does not find it.
  const std::string path = Reel_Control::GetReelPath() + platform::kEngineLibraryFileName;
  const Clock::time_point start = Clock::now();
  const platform::LibraryHandle library = platform::LoadLibraryFile(path);
  const double elapsed = MillisecondsSince(start);
  if (library == nullptr) return Fail("cannot load " + path);
  Report("dlopen_ms", elapsed);
  return 0;
}

int Play(const char* clip, bool window) {
  using namespace Reel_Control;
  const Clock::time_point start = Clock::now();
  if (LoadReel() != kReelOk) return Fail("LoadReel failed");
  Report("load_reel_ms", MillisecondsSince(start));

  ReelException exc{};
  const char* const headless[] = {"", "--video=null", "--audio=null", nullptr};
  const char* const windowed[] = {"", "--audio=null", nullptr};
  ReelInstance* reel = window ? libreel_new(2, windowed, &exc) : libreel_new(3, headless, &exc);
  if (reel == nullptr) return Fail("libreel_new: " + Raised(exc));
  const int item = libreel_playlist_add(reel, clip, nullptr, &exc);
  if (exc.code != 0) return Fail("libreel_playlist_add: " + Raised(exc));

  std::fputs("play-call\n", stdout);
  std::fflush(stdout);
  const Clock::time_point play = Clock::now();
  libreel_playlist_play(reel, item, 0, nullptr, &exc);
  if (exc.code != 0) return Fail("libreel_playlist_play: " + Raised(exc));
  Report("play_call_ms", MillisecondsSince(play));
  ReelInput* input = libreel_playlist_get_input(reel, &exc);
  if (input == nullptr) return Fail("libreel_playlist_get_input: " + Raised(exc));

  // The moment a caller polling the time sees playback under way; beside the first
  // picture it tells whether the clock starts with it.
  const Clock::time_point give_up = play + std::chrono::seconds(10);
  while (libreel_input_get_time(input, &exc) <= 0 && Clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  Report("clock_running_ms", MillisecondsSince(play));

  // Polled as a program would; 20 ms between looks costs nothing measurable.
  while (libreel_playlist_isplaying(reel, &exc) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (exc.code != 0) return Fail("libreel_playlist_isplaying: " + Raised(exc));
  Report("played_s", MillisecondsSince(play) / 1000.0);
  Report("end_time_ms", static_cast<double>(libreel_input_get_time(input, &exc)));
  Report("length_ms", static_cast<double>(libreel_input_get_length(input, &exc)));
  if (exc.code != 0) return Fail("after playback: " + Raised(exc));

  libreel_input_free(input);
  libreel_destroy(reel);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  int status = 2;
  if ((std::strcmp(mode, "play") == 0 || std::strcmp(mode, "window") == 0) && argc == 3) {
    status = Play(argv[2], std::strcmp(mode, "window") == 0);
  } else if (std::strcmp(mode, "bind") == 0 && argc == 2) {
    status = Bind();
  } else if (std::strcmp(mode, "dlopen") == 0 && argc == 2) {
    status = OpenLibraryOnly();
  } else {
    std::fprintf(stderr, "usage: reel_bench play CLIP | window CLIP | bind | dlopen\n");
  }
  std::fflush(stdout);
  return status;
}
