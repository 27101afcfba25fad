// reel_first_frame CLIP: how long the engine takes from play to its first presented
// picture. The C interface does not tell that moment (its clock starts when play
// returns), so this probe drives the engine's core the way libreel_playlist_play does,
// on null outputs, and watches the session's count of presented frames.
//
// Writes "first-frame" the moment the count moves, for bench/bench.py to stamp against
// the process's start, then "name=value" lines with the in-process figures.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "engine_error.h"
#include "ffmpeg.h"
#include "handle_registry.h"
#include "instance.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

int Probe(const char* clip) {
  av_log_set_level(AV_LOG_QUIET);  // as libreel_new does without --verbose
  reel::EngineOptions options;
  options.video = reel::OutputChoice::kNull;
  options.audio = reel::OutputChoice::kNull;
  auto instance = std::make_shared<reel::Instance>(options);
  const int item = instance->Add(clip, nullptr, reel::ItemOptions{});

  const Clock::time_point play = Clock::now();
  instance->Play(item, reel::ItemOptions{});
  const Clock::time_point returned = Clock::now();
  const std::shared_ptr<reel::Input> input = reel::Handles().Find(instance->CurrentInput());
  const reel::Session& session = input->session();

  // Spinning keeps the moment exact to a microsecond or so; the probe runs only this long.
  const Clock::time_point give_up = play + std::chrono::seconds(10);
  while (session.frames_presented() == 0 && session.frames_dropped() == 0 && Clock::now() < give_up)
    std::this_thread::yield();
  const Clock::time_point shown = Clock::now();
  if (session.frames_presented() == 0) {
    std::fprintf(stderr, "reel_first_frame: no frame presented within 10 s\n");
    return 1;
  }
  std::printf("first-frame\n");
  std::fflush(stdout);
  const std::int64_t media_ms = session.TimeMs();

  std::printf("play_call_ms=%.4f\n", MillisecondsBetween(play, returned));
  std::printf("first_frame_ms=%.4f\n", MillisecondsBetween(play, shown));
  std::printf("clock_at_first_frame_ms=%lld\n", static_cast<long long>(media_ms));
  instance->Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reel_first_frame CLIP\n");
    return 2;
  }
  try {
    const int status = Probe(argv[1]);
    std::fflush(stdout);
    return status;
  } catch (const reel::EngineError& error) {
    std::fprintf(stderr, "reel_first_frame: %s\n", error.what());
    return 1;
  }
}
