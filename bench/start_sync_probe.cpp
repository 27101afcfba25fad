// reel_start_sync CLIP [RECORDER]: how the engine's clock, its first picture and its
// sound line up at the start and at the end, on the SDL audio device SDL picks (a
// sound server's null sink, for bench/start_sync.sh) and the null video output.
//
// RECORDER, a command writing what the sink plays as 32-bit float stereo (parec on
// the sink's monitor), is read on a thread of its own; the moment its first sound
// arrives and the span it holds are reported beside the engine's own moments.
// Writes "name=value" lines, times in milliseconds from the play call.
#include <atomic>
#include <string>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "api/engine_error.h"
#include "api/handle_registry.h"
#include "api/instance.h"
#include "media/ffmpeg.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

struct Recording {
  std::atomic<bool> heard{false};
  Clock::time_point first_sound;
  std::atomic<long> first_frame{-1};
  std::atomic<long> last_frame{-1};
  std::atomic<bool> stop{false};
};

void Record(FILE* pipe, Recording* recording) {
  float frame[2];
  long index = 0;
  while (!recording->stop.load() && std::fread(frame, sizeof frame, 1, pipe) == 1) {
    if (std::fabs(frame[0]) > 1e-3f || std::fabs(frame[1]) > 1e-3f) {
      if (!recording->heard.load()) {
        recording->first_sound = Clock::now();
        recording->first_frame = index;
        recording->heard = true;
      }
      recording->last_frame = index;
    }
    ++index;
  }
}

int Probe(const char* clip, const char* recorder) {
  av_log_set_level(AV_LOG_QUIET);
  reel::EngineOptions options;
  options.video = reel::OutputChoice::kNull;
  options.audio = reel::OutputChoice::kSdl;
  auto instance = std::make_shared<reel::Instance>(options);
  const int item = instance->Add(clip, nullptr, reel::ItemOptions{});

  Recording recording;
  FILE* pipe = nullptr;
  pid_t recorder_pid = -1;
  if (recorder != nullptr) {
    int ends[2];
    if (::pipe(ends) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    const std::string command = std::string("exec ") + recorder;
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
    if (posix_spawnp(&recorder_pid, "sh", &actions, nullptr, argv, environ) != 0) return 1;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    pipe = fdopen(ends[0], "r");
  }
  std::thread recorder_thread;
  if (pipe != nullptr) {
    recorder_thread = std::thread(Record, pipe, &recording);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the recorder connects
  }

  const Clock::time_point play = Clock::now();
  instance->Play(item, reel::ItemOptions{});
  const Clock::time_point returned = Clock::now();
  const std::shared_ptr<reel::Input> input = reel::Handles().Find(instance->CurrentInput());
  const reel::Session& session = input->session();

  std::optional<Clock::time_point> clock_moved, first_picture;
  std::int64_t clock_at_picture = 0;
  double longest_stall = 0;
  std::int64_t last_time = session.TimeMs();
  Clock::time_point last_change = Clock::now();
  const Clock::time_point give_up = play + std::chrono::seconds(30);
  while (session.IsPlaying() && Clock::now() < give_up) {
    const Clock::time_point now = Clock::now();
    const std::int64_t time = session.TimeMs();
    if (time != last_time) {
      if (clock_moved) longest_stall = std::max(longest_stall, Ms(last_change, now));
      if (!clock_moved) clock_moved = now;
      last_time = time;
      last_change = now;
    }
    if (!first_picture && session.frames_presented() > 0) {
      first_picture = now;
      clock_at_picture = time;
    }
    std::this_thread::yield();
  }
  const Clock::time_point ended = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // what the sink still plays reaches the recorder
  std::printf("play_call_ms=%.1f\n", Ms(play, returned));
  if (clock_moved) std::printf("clock_moves_ms=%.1f\n", Ms(play, *clock_moved));
  if (first_picture) std::printf("first_picture_ms=%.1f\nclock_at_first_picture_ms=%lld\n", Ms(play, *first_picture),
                                 static_cast<long long>(clock_at_picture));
  if (recording.heard) std::printf("first_sound_recorded_ms=%.1f\n", Ms(play, recording.first_sound));
  std::printf("longest_clock_stall_ms=%.1f\n", longest_stall);
  std::printf("frames_presented=%llu\nframes_dropped=%llu\n", static_cast<unsigned long long>(session.frames_presented()),
              static_cast<unsigned long long>(session.frames_dropped()));
  std::printf("ended_ms=%.1f\ntime_at_end_ms=%lld\nlength_ms=%lld\n", Ms(play, ended),
              static_cast<long long>(session.TimeMs()), static_cast<long long>(session.info().length_ms));
  if (recording.heard)
    std::printf("recorded_span_ms=%.1f\n", (recording.last_frame - recording.first_frame + 1) / 48.0);
  instance->Close();
  if (pipe != nullptr) {
    recording.stop = true;
    kill(recorder_pid, SIGTERM);  // its thread then sees the end of the pipe
    recorder_thread.join();
    waitpid(recorder_pid, nullptr, 0);
    std::fclose(pipe);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: reel_start_sync CLIP [RECORDER]\n");
    return 2;
  }
  try {
    return Probe(argv[1], argc > 2 ? argv[2] : nullptr);
  } catch (const reel::EngineError& error) {
    std::fprintf(stderr, "reel_start_sync: %s\n", error.what());
    return 1;
  }
}
