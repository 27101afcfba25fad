// What the program writes and what the engine sees in the runs most tests start
// from, and the pieces the tests assemble their expectations from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "log_text.h"

namespace e2e {

// Scenarios. The test engine plays, takes full screen and mutes by default;
// in a typical run it also pauses when asked, so the script asks to resume. The
// quick run's engine does not report full screen, which spares the run its
// three-second wait and changes nothing in the output.
inline constexpr char kNoFullScreen[] = "libreel_get_fullscreen return 0\n";
inline constexpr char kTypicalScenario[] = "libreel_playlist_isplaying#2 return 0\n";
inline constexpr char kQuickScenario[] =
    "libreel_playlist_isplaying#2 return 0\n"
    "libreel_get_fullscreen return 0\n";

// Standard output of a typical run (both scenarios above): six prompts, then
// "Ready". The full-screen wait leaves no trace in the output.
inline constexpr char kTypicalOutput[] =
    "main\r\n"
    "reel=1000\r\n"
    "video=1\r\n"
    "Playlist count=1\r\n"
    "PRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS\r\n"
    "input=2000\r\n"
    "width=640\r\n"
    "height=360\r\n"
    "PRESS ENTER to PAUSE"
    "length = 10000\r\n"
    "time = 4000\r\n"
    "position = 0.400\r\n"
    "PRESS ENTER to RESUME"
    "PRESS ENTER to MUTE"
    "PRESS ENTER to UNMUTE"
    "volume=100\r\n"
    "PRESS ENTER to STOP"
    "Ready\r\n";

// Enter presses of a typical run: six prompts and the final wait.
inline constexpr char kTypicalInput[] = "\n\n\n\n\n\n\n";

// The engine's log of the quick typical run (library found by plain name, no
// setting, so the installation path is empty): "loaded" when the library is
// loaded, then one line per call with its arguments.
inline constexpr char kQuickRunLog[] =
    "loaded\n"
    "libreel_new argc=1 argv={\"\",null} exc=#1:zero\n"
    "libreel_playlist_add reel=1000 file_name=\"movie.avi\" item_name=\"MyVideo\" exc=#1\n"
    "libreel_playlist_items_count reel=1000 exc=#1\n"
    "libreel_playlist_play reel=1000 item_id=1 option_count=0 options=null exc=#1\n"
    "libreel_playlist_isplaying reel=1000 exc=#1\n"
    "libreel_playlist_get_input reel=1000 exc=#1\n"
    "libreel_set_fullscreen input=2000 exc=#1\n"
    "libreel_get_fullscreen input=2000 exc=#1\n"
    "libreel_video_get_width input=2000 exc=#1\n"
    "libreel_video_get_height input=2000 exc=#1\n"
    "libreel_playlist_pause reel=1000 exc=#1\n"
    "libreel_input_get_length input=2000 exc=#1\n"
    "libreel_input_get_time input=2000 exc=#1\n"
    "libreel_input_get_position input=2000 exc=#1\n"
    "libreel_playlist_isplaying reel=1000 exc=#1\n"
    "libreel_playlist_pause reel=1000 exc=#1\n"
    "libreel_playlist_isplaying reel=1000 exc=#1\n"
    "libreel_audio_set_mute reel=1000 mute=-1 exc=#1\n"
    "libreel_audio_get_mute reel=1000 exc=#1\n"
    "libreel_audio_set_mute reel=1000 mute=0 exc=#1\n"
    "libreel_audio_get_volume reel=1000 exc=#1\n"
    "libreel_playlist_stop reel=1000 exc=#1\n"
    "libreel_destroy reel=1000\n";

// The three lines that report a raised exception record.
std::string Report(std::string_view call, std::string_view code, std::string_view message);

// `text` with `anchor`, which must occur exactly once, replaced by `replacement`.
std::string ReplaceOnce(std::string_view text, std::string_view anchor, std::string_view replacement);

// The entry points a log shows called, in order, without their "libreel_"
// prefix and arguments: "new playlist_add ...". Other log lines are left out.
std::string CalledEntryPoints(std::string_view log);

// The log's lines.
std::vector<std::string> LogLines(std::string_view log);

// A string literal's bytes, embedded NULs included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// A text as the engine's log writes it between its quotes.
using test_engine::LogText;

// The quick run's log when the engine is handed `path` as its installation path.
std::string QuickRunLog(std::string_view path);

// `text` with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace e2e
