// libFuzzer target: arbitrary bytes, as a file, through one instance's whole life
// with null outputs, in virtual time that runs as fast as the engine works: add,
// play, every getter, full screen, pause and resume, then the playback to its end
// (every getter again at each event on the way) with a few seeks on the way, to
// targets taken from the input's own bytes (one of them while paused), stop, free
// and destroy. Besides the
// sanitizers' own reports it checks what reel.h promises for any file: a failed
// call returns zero and raises a known code with a message; lengths and times are
// never negative, the position lies between 0 and 1, and a playback ends with END
// or STOPPED, after PLAYING when it ended.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "playback/time_base.h"
#include "reel.h"

namespace {

// The engine opens local files only, so the bytes go to a file of this process's own.
class InputFile {
 public:
  InputFile() {
    const char* base = std::getenv("TMPDIR");
    directory_ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/reel-fuzz-XXXXXX";
    if (mkdtemp(directory_.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = directory_ + "/input";
  }
  ~InputFile() {
    unlink(path_.c_str());
    rmdir(directory_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

const std::string& InputPath() {
  static const InputFile file;
  return file.path();
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::perror(InputPath().c_str());
    std::abort();
  }
}

[[noreturn]] void Broken(const char* call, const char* promise) {
  std::fprintf(stderr, "%s: %s\n", call, promise);
  std::abort();
}

// Checks the record after one call and clears it; true when the call failed.
bool Failed(const char* call, ReelException& exc) {
  if (exc.code == 0) return false;
  if (exc.code < REEL_ERROR_ARGUMENT || exc.code > REEL_ERROR_NOT_SEEKABLE) Broken(call, "raised an unknown code");
  if (exc.message == nullptr || *exc.message == '\0') Broken(call, "raised without a message");
  libreel_exception_clear(&exc);
  return true;
}

template <class Result>
Result Call(const char* name, ReelException& exc, Result result) {
  if (Failed(name, exc) && result != Result{}) Broken(name, "failed but returned non-zero");
  return result;
}

#define CALL(name, ...) Call(#name, exc, name(__VA_ARGS__, &exc))
#define CALL_VOID(name, ...) (name(__VA_ARGS__, &exc), Failed(#name, exc))

void ReadInput(ReelInput* input, ReelException& exc) {
  const std::int64_t length = CALL(libreel_input_get_length, input);
  const std::int64_t time = CALL(libreel_input_get_time, input);
  const double position = CALL(libreel_input_get_position, input);
  if (length < 0) Broken("libreel_input_get_length", "negative");
  if (time < 0) Broken("libreel_input_get_time", "negative");
  if (!(position >= 0.0 && position <= 1.0)) Broken("libreel_input_get_position", "outside 0 to 1");
  CALL(libreel_video_get_width, input);
  CALL(libreel_video_get_height, input);
  CALL(libreel_get_fullscreen, input);
}

// How long, in real time, an input may take to play to its end in virtual time;
// libFuzzer's own -timeout is longer, so a playback that never ends is the engine's
// fault and reported as such.
constexpr int kPlayBoundMs = 15000;

// Seeks a little after PLAYING and after each of the first seeks' SEEK_DONE: to a
// position and to a time from the input's bytes, the second while paused.
constexpr int kSeeks = 4;

void Seek(ReelInstance* reel, ReelInput* input, ReelException& exc, const std::uint8_t* data, std::size_t size,
          int seek) {
  const std::uint8_t byte = size > 0 ? data[static_cast<std::size_t>(seek * 7919) % size] : 0;
  if (seek % 2 == 0) {
    CALL_VOID(libreel_input_set_position, input, byte / 255.0);
  } else {
    CALL_VOID(libreel_playlist_pause, reel);
    CALL_VOID(libreel_input_set_time, input, static_cast<std::int64_t>(byte) * 40);
    ReadInput(input, exc);
    CALL_VOID(libreel_playlist_pause, reel);
  }
}

// Takes events until the playback's last one; reads every getter at each.
void PlayToTheEnd(ReelInstance* reel, ReelInput* input, ReelException& exc, const std::uint8_t* data,
                  std::size_t size) {
  bool playing_seen = false;
  int seeks = 0;
  for (;;) {
    ReelEvent event{};
    const int got = CALL(libreel_event_wait, reel, kPlayBoundMs, &event);
    if (got == 0) Broken("libreel_event_wait", "the playback neither ended nor stopped");
    if (event.type == REEL_EVENT_ERROR && (event.message == nullptr || *event.message == '\0'))
      Broken("libreel_event_wait", "an error event without a message");
    if (event.time_ms < 0) Broken("libreel_event_wait", "a negative time");
    if (input != nullptr) ReadInput(input, exc);
    if (event.type == REEL_EVENT_PLAYING) playing_seen = true;
    if ((event.type == REEL_EVENT_PLAYING || event.type == REEL_EVENT_SEEK_DONE) && seeks < kSeeks)
      Seek(reel, input, exc, data, size, seeks++);
    if (event.type == REEL_EVENT_END && !playing_seen) Broken("libreel_event_wait", "END before PLAYING");
    if (event.type == REEL_EVENT_END || event.type == REEL_EVENT_STOPPED) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteInput(data, size);
  reel::SetDefaultTimeBaseForTesting(std::make_shared<reel::VirtualTime>(reel::VirtualTime::Mode::kFastForward));
  ReelException exc{};
  const char* const argv[] = {"", "--video=null", "--audio=null", nullptr};
  ReelInstance* reel = CALL(libreel_new, 3, argv);
  if (reel == nullptr) Broken("libreel_new", "no instance with null outputs");

  const int item = CALL(libreel_playlist_add, reel, InputPath().c_str(), "fuzz");
  CALL_VOID(libreel_playlist_play, reel, item, 0, nullptr);
  CALL(libreel_playlist_items_count, reel);
  CALL(libreel_playlist_isplaying, reel);
  ReelInput* input = CALL(libreel_playlist_get_input, reel);
  if (input != nullptr) {
    ReadInput(input, exc);
    CALL_VOID(libreel_set_fullscreen, input);
    CALL_VOID(libreel_toggle_fullscreen, input);
  }
  CALL_VOID(libreel_playlist_pause, reel);
  if (input != nullptr) ReadInput(input, exc);
  CALL_VOID(libreel_playlist_pause, reel);
  CALL(libreel_audio_get_volume, reel);
  if (input != nullptr) PlayToTheEnd(reel, input, exc, data, size);
  CALL_VOID(libreel_playlist_stop, reel);
  CALL(libreel_playlist_isplaying, reel);
  if (input != nullptr) ReadInput(input, exc);
  libreel_input_free(input);
  libreel_destroy(reel);
  return 0;
}
