/*
 * Creates an engine instance, plays one queued file through it and destroys it, asking the engine
 * again before each later stage whether it is playing. The stages share the globals reel, video,
 * input and exc. Each call that takes exc is followed by CheckException, which prints and clears a
 * failure without ending the walk. The engine is called through the binding's slots, so LoadReel
 * must have succeeded before RunDemo runs.
 */
#include "run_demo.h"

#include <cstring>
#include <string>

#include "Reel_Control.h"
#include "check_exception.h"
#include "demo_state.h"
#include "platform.h"
#include "console.h"
#include "fault_guard.h"
#include "number_format.h"

using namespace Reel_Control;

namespace {

constexpr unsigned kFullScreenMilliseconds = 3000;

void Prompt(const char* text) {
  console::Write(text);
  console::ReadLine();
}

void DestroyInstance(void*) { libreel_destroy(reel); }

// Leaves the input paused on purpose: PlayGuarded then finds isplaying 0 and offers to resume.
void FullScreenSizeAndPause() {
  console::WriteLine("PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS");
  console::ReadLine();
  input = libreel_playlist_get_input(reel, &exc);
  CheckException("libreel_playlist_get_input");
  console::WriteLine("input=" + FormatHandle(input));
  libreel_set_fullscreen(input, &exc);
  CheckException("libreel_set_fullscreen");
  // Without video both full-screen calls raise and this one returns 0, so the wait and the toggle
  // back are skipped.
  const bool full = libreel_get_fullscreen(input, &exc) != 0;
  CheckException("libreel_get_fullscreen");
  if (full) {
    platform::WaitMilliseconds(kFullScreenMilliseconds);
    libreel_toggle_fullscreen(input, &exc);
    CheckException("libreel_toggle_fullscreen");
  }
  // A failed getter returns 0, so "width=0" is printed first and the exception lines follow it.
  console::WriteLine("width=" + FormatSigned(libreel_video_get_width(input, &exc)));
  CheckException("libreel_video_get_width");
  console::WriteLine("height=" + FormatSigned(libreel_video_get_height(input, &exc)));
  CheckException("libreel_video_get_height");
  Prompt("PRESS ENTER to PAUSE");
  libreel_playlist_pause(reel, &exc);
  CheckException("libreel_playlist_pause");
  console::WriteLine("length = " + FormatSigned(libreel_input_get_length(input, &exc)));
  CheckException("libreel_input_get_length");
  console::WriteLine("time = " + FormatSigned(libreel_input_get_time(input, &exc)));
  CheckException("libreel_input_get_time");
  console::WriteLine("position = " + FormatPosition(libreel_input_get_position(input, &exc)));
  CheckException("libreel_input_get_position");
}

void MuteAndUnmute() {
  Prompt("PRESS ENTER to MUTE");
  // Any non-zero value mutes, so -1 serves as well as 1.
  libreel_audio_set_mute(reel, -1, &exc);
  CheckException("libreel_audio_set_mute");
  const bool muted = libreel_audio_get_mute(reel, &exc) != 0;
  CheckException("libreel_audio_get_mute");
  if (muted) {
    Prompt("PRESS ENTER to UNMUTE");
    libreel_audio_set_mute(reel, 0, &exc);
    CheckException("libreel_audio_set_mute");
  }
  console::WriteLine("volume=" + FormatSigned(libreel_audio_get_volume(reel, &exc)));
  CheckException("libreel_audio_get_volume");
}

// From the new instance to its destruction; a fault on the way destroys it too.
void PlayGuarded() {
  fault_guard::Guard destroy_on_fault(DestroyInstance, nullptr);
  // Reports the libreel_new that RunDemo has just called; nothing may use exc in between.
  CheckException("libreel_new");
  console::WriteLine("reel=" + FormatHandle(reel));

  // Converted in place, so this must run once, before the add, which expects UTF-8.
  VideoFileName = platform::NarrowToUtf8(VideoFileName);
  video = libreel_playlist_add(reel, VideoFileName.c_str(), "MyVideo", &exc);
  CheckException("libreel_playlist_add");
  console::WriteLine("video=" + FormatSigned(video));
  console::WriteLine("Playlist count=" + FormatSigned(libreel_playlist_items_count(reel, &exc)));
  CheckException("libreel_playlist_items_count");

  libreel_playlist_play(reel, video, 0, nullptr, &exc);
  CheckException("libreel_playlist_play");
  const bool playing = libreel_playlist_isplaying(reel, &exc) != 0;
  CheckException("libreel_playlist_isplaying");
  if (playing) FullScreenSizeAndPause();

  const bool resumed = libreel_playlist_isplaying(reel, &exc) != 0;
  // Not a slip: this check reports the shorter name, and the output depends on it.
  CheckException("libreel_playlist_isplay");
  if (!resumed) {
    Prompt("PRESS ENTER to RESUME");
    // The same call pauses and resumes. With nothing started or at the end it does nothing, so the
    // check below stays 0 and the mute and stop steps are skipped.
    libreel_playlist_pause(reel, &exc);
    CheckException("libreel_playlist_pause");
  }

  const bool still_playing = libreel_playlist_isplaying(reel, &exc) != 0;
  CheckException("libreel_playlist_isplaying");
  if (still_playing) {
    MuteAndUnmute();
    Prompt("PRESS ENTER to STOP");
    libreel_playlist_stop(reel, &exc);
    CheckException("libreel_playlist_stop");
  }
}

}  // namespace

void RunDemo() {
  // The whole record, whatever its size on this platform.
  std::memset(&exc, 0, sizeof exc);
  input = nullptr;
  console::WriteLine("main");

  const std::string install_path = GetReelPath();
  // The count of 1 passed below leaves out the closing null; install_path must outlive the call.
  const char* const arguments[] = {install_path.c_str(), nullptr};
  reel = libreel_new(1, arguments, &exc);
  PlayGuarded();
  // Reached after a failed libreel_new too: reel is then null, which the engine ignores.
  libreel_destroy(reel);
  console::WriteLine("Ready");
}
