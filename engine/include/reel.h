/* libreel: the Reel media engine. Plays audio and video files on FFmpeg and SDL2.
 *
 * Every entry point is a plain C function from the list in reel_api.h; this header
 * declares them all with the library's export attribute and says what each does.
 *
 * Handles. An instance (ReelInstance*) and an input (ReelInput*) are small numbers,
 * not addresses: the engine keeps a registry of the live ones and checks every handle
 * it is given against it, so a null, stale or wrong-kind handle raises an exception
 * (REEL_ERROR_HANDLE) and never crashes. Numbers are never reused within a process.
 *
 * Exceptions. Every call that takes an exception record raises it on failure: code
 * becomes one of the REEL_ERROR_ values below and message a text that names the file
 * or handle and the reason, for example
 *     cannot open 'x.avi': No such file or directory
 * The engine owns the text. It stays valid until libreel_exception_clear clears that
 * record, even when a later failure raises the same record again (the record then
 * shows the newest message), for the newest REEL_MAX_KEPT_MESSAGES different texts
 * raised into a record that is not cleared: older ones are freed as newer ones come,
 * so a record that is never cleared holds a bounded amount. A null record is
 * allowed: the failure is then silent.
 * A failed call returns zero (0, 0.0 or null) and changes nothing. A successful call
 * leaves the record as it was.
 *
 * Threads. Every entry point may be called from any thread. Calls on one instance
 * are serialised, except that opening a file to play runs outside that order: no
 * other call waits for it, and stop, clear, destroy or another play give it up (see
 * libreel_playlist_play). The getters of an input do not wait for the instance's
 * other calls.
 * Playback runs on the engine's own threads: one reads the file, one decodes each
 * stream, one presents the video (and owns the window), and one paces the null audio
 * output. They belong to the playing input and end with it. A failure on one of
 * them (out of memory, a decoder that gives up) ends that playback, never the host:
 * the next call on the instance that takes its lock (add, clear, items_count,
 * isplaying, play, pause, stop, next, prev, get_input) raises REEL_ERROR_INTERNAL
 * once, naming the file and the reason, and does nothing else.
 *
 * Outputs. Video goes to an SDL window when there is a display (DISPLAY or
 * WAYLAND_DISPLAY, or SDL_VIDEODRIVER naming a driver); otherwise frames are still
 * decoded and presented, at their times, to a null output that only counts them.
 * The window converts each frame by the colour matrix and range it is tagged with
 * (BT.601, BT.709, BT.2020, limited or full); an untagged one is BT.601 when it is
 * SD, BT.709 when it is HD (1280 wide or more, or taller than 576 lines), limited
 * range. It turns and mirrors the picture as the file's display matrix says.
 * Audio goes to an SDL audio device when there is a sound system to reach (a sound
 * card, a PulseAudio or PipeWire server, or SDL_AUDIODRIVER naming a driver);
 * otherwise to a null output that consumes the samples in real time. The playback
 * clock follows the audio output, or the system clock when the file has no audio.
 * It starts when the first sound is really played (a sound server may take a while
 * to wake its device), and the first picture is shown then; without audio it starts
 * with the first picture. At the end of the audio the device plays out what it
 * holds before it closes.
 * libreel_new's options can force either output to "sdl" or "null". SDL video is
 * driven by one thread at a time, so one input in the process has a window: while it
 * plays, another instance's input goes to the null output (or, forced to "sdl",
 * raises REEL_ERROR_OUTPUT). Without a window manager an X server ignores full
 * screen; libreel_get_fullscreen then says 0, since the window does not cover
 * the screen.
 *
 * Audio. Each decoded frame is converted from its own sample format, channel
 * layout and rate, so a stream whose layout or format changes in mid-stream plays
 * on; a frame whose rate or channel count is beyond REEL_MAX_SAMPLE_RATE or
 * REEL_MAX_CHANNELS, or whose buffers hold less than it claims, is skipped. The
 * output's channels follow SDL's documented order: 2 FL FR, 3 FL FR LFE, 4 FL FR
 * BL BR, 5 FL FR LFE BL BR, 6 FL FR FC LFE BL BR, 7 FL FR FC LFE BC SL SR, 8 FL FR
 * FC LFE BL BR SL SR. It is asked for the one of these layouts that holds the most
 * of the file's speakers, and of those the fewest channels (mono is asked for as
 * stereo: a mono header may turn stereo in mid-stream); each frame is mixed to it
 * from the frame's own layout. A device that refuses a layout is asked for the next
 * one, down to stereo; SDL's PulseAudio driver is asked for stereo or 5.1 only, the
 * only layouts it names as SDL documents them. Channels that name no speakers
 * are FFmpeg's usual layout for their count from 1 to 8 (as ffmpeg guesses it);
 * beyond 8 they are mixed to stereo, the first, third, ... channel to the left and
 * the second, fourth, ... to the right, each at 1 / (the channels on its side), so
 * that no channel is lost and the sum never clips. With REEL_PLAYBACK_REPORT set,
 * the engine says on standard error when the sound is mixed to another layout than
 * it asked for, or goes to the null output because no device could be opened. The
 * rate is brought into 8000 to 192000 Hz, and the buffers the output and the decoder
 * allocate are sized by what the output plays, never by the file's header. An SDL
 * device is fed in blocks of 1024 frames (21 ms at 48 kHz), the null output in
 * periods of 20 ms. The clock never runs past the sound handed to the output, so at
 * the end of the media it stands at its length, or where the sound ends when the
 * header overstates the length.
 */
#ifndef REEL_H
#define REEL_H

#include "reel_api.h"

#if defined(_WIN32)
#define REEL_EXPORT __declspec(dllexport)
#else
#define REEL_EXPORT __attribute__((visibility("default")))
#endif

/* Exception codes. */
#define REEL_ERROR_ARGUMENT 1    /* a null text, an unknown option, a value out of range */
#define REEL_ERROR_HANDLE 2      /* a null, stale or wrong-kind instance or input */
#define REEL_ERROR_OPEN 3        /* the file cannot be opened or read */
#define REEL_ERROR_NOT_MEDIA 4   /* the file holds no stream the engine can decode */
#define REEL_ERROR_NO_VIDEO 5    /* a video call on an input without video */
#define REEL_ERROR_NO_ITEM 6     /* no item with that id, or no next or previous item */
#define REEL_ERROR_NOT_PLAYING 7 /* the call needs a playing input */
#define REEL_ERROR_OUTPUT 8      /* an audio or video output could not be opened */
#define REEL_ERROR_INTERNAL 9    /* out of memory, a decoder failed, or an engine thread failed */

/* What the engine accepts from a file's header. A file that claims more (or a video
 * of 0 pixels, or an audio stream of no samples or channels) is damaged, not media:
 * playing it raises REEL_ERROR_NOT_MEDIA. */
#define REEL_MAX_PICTURE_SIDE 16384         /* pixels, the coded width and height */
#define REEL_MAX_LENGTH_MS 2592000000LL     /* 30 days, for the length and the start time */
#define REEL_MAX_SAMPLE_RATE 768000         /* samples a second */
#define REEL_MAX_CHANNELS 64
/* The most FFmpeg may allocate in one piece, set for the whole process (FFmpeg's
 * av_max_alloc) when the engine first opens a file: a header whose tables would need
 * more fails to open, as damaged. */
#define REEL_MAX_ALLOCATION_BYTES (1UL << 30)
/* The most messages an exception record that is not cleared keeps valid. */
#define REEL_MAX_KEPT_MESSAGES 16

#ifdef __cplusplus
extern "C" {
#endif

#define REEL_DECLARE_EXPORT(result, name, params, args) REEL_EXPORT result name params;
REEL_ENTRY_POINTS(REEL_DECLARE_EXPORT)
#undef REEL_DECLARE_EXPORT

#ifdef __cplusplus
}
#endif

/* What each entry point does.
 *
 * libreel_new(argc, argv, exc)
 *   Makes an instance. argv holds argc texts and then a null. argv[0] is the
 *   installation directory (may be ""; the engine needs no files of its own there).
 *   Further texts are options:
 *     --video=auto|sdl|null   where frames go (auto: a window when there is a display)
 *     --audio=auto|sdl|null   where samples go (auto: a device when there is a sound system)
 *     --verbose               let FFmpeg and SDL write their own messages to stderr
 *     --network=on|off        whether items may name network streams (default off;
 *                             an item's own network option overrides it)
 *     --open-timeout=MS       how long opening a file or stream may take, 100 to
 *                             600000 milliseconds (default 10000); a network stream
 *                             that then sends nothing for that long ends
 *   argc 0 with a null argv is an instance with no installation directory.
 *   The new instance has an empty playlist, volume 100 and mute off.
 *
 * libreel_destroy(reel)
 *   Stops the instance's playback, closes its window and audio device, ends its
 *   threads, makes its inputs stale and frees it. A null or stale handle is ignored.
 *
 * libreel_exception_clear(exc)
 *   Sets code to 0 and message to null and frees the messages the engine kept for
 *   that record. A null record is ignored.
 *
 * libreel_playlist_add(reel, file_name, item_name, exc)
 *   Queues the file (a UTF-8 name) under item_name (null: the file name) and returns
 *   the item's id: 1 for the instance's first item, then counting up, never reused.
 *   The file is opened only when the item is played.
 *   Names. A name is a local file's path, whatever it looks like ("a:b.avi" and
 *   "pipe:0" are files of those names), and only regular files are read: a directory,
 *   a FIFO, a device or a socket raises REEL_ERROR_OPEN. With network on, a name
 *   beginning http://, https://, hls+http://, hls+https://, tcp://, tls://, rtsp://,
 *   rtp:// or udp:// is a network stream, opened through FFmpeg's protocols for
 *   it (never reaching local files). Every other FFmpeg protocol (pipe:, data:,
 *   concat:, subfile:, ...) is refused with REEL_ERROR_OPEN, network on or off,
 *   unless a local file has that very name.
 *   A local file is read by itself. A playlist or script that names other files
 *   (ffconcat, a local M3U8, DASH or IMF manifest, a VobSub index) raises
 *   REEL_ERROR_NOT_MEDIA, and whatever else a file's format opens beside it (the
 *   pictures of an image sequence) must be a regular file too. Of the file's
 *   streams the first 8 video and the first 8 audio streams are candidates for
 *   playing (the engine plays one of each); the rest are never read.
 *
 * libreel_playlist_add_extended(reel, file_name, item_name, option_count, options, exc)
 *   As libreel_playlist_add, with option_count "key=value" texts kept with the item:
 *     video=on|off   play the item's video (off: as if the file had none)
 *     audio=on|off   play the item's audio
 *     network=on|off the item may be a network stream (default: the instance's --network)
 *   An unknown key or value raises REEL_ERROR_ARGUMENT and queues nothing.
 *
 * libreel_playlist_clear(reel, exc)
 *   Stops playback and empties the playlist. Ids go on counting.
 *
 * libreel_playlist_items_count(reel, exc)
 *   The number of queued items.
 *
 * libreel_playlist_isplaying(reel, exc)
 *   1 while an input is playing: started, not paused, not stopped and not at its end.
 *
 * libreel_playlist_play(reel, item_id, option_count, options, exc)
 *   Stops what plays, opens the item and starts playing it from the beginning;
 *   options (the same keys as libreel_playlist_add_extended; null when
 *   option_count is 0) override the item's own. Returns once playback runs:
 *   libreel_playlist_isplaying is then 1. Before it returns it waits for the first
 *   picture to be decoded and the first tenth of a second of sound to be buffered,
 *   for at most 2 seconds. At the end of the media playing ends by itself; the
 *   playlist does not move on.
 *   The file is opened first, and only then replaces what plays: until then the
 *   current playback goes on, and a play that fails leaves playback, the input, the
 *   playlist's position and libreel_playlist_get_input as they were. The one
 *   exception is an output that cannot be opened (REEL_ERROR_OUTPUT): it is found
 *   once what played has stopped, which then stays stopped (and stays the input).
 *   Errors: REEL_ERROR_OPEN when the file cannot be opened (missing, no permission,
 *   a directory or other non-file, a name refused above, a stream that does not
 *   answer within the open timeout: "no answer within N ms"); REEL_ERROR_NOT_MEDIA
 *   when it opens but is not media (unrecognised, damaged, empty, beyond the
 *   REEL_MAX_ limits, or holding only streams without a decoder here, which the
 *   message names: "no decoder for cinepak video"). An open in progress is given
 *   up, and its play raises, when another thread calls libreel_playlist_stop or
 *   libreel_playlist_clear (REEL_ERROR_OPEN), another play (REEL_ERROR_OPEN) or
 *   libreel_destroy (REEL_ERROR_HANDLE); those calls do not wait for the open.
 *   The Windows engine (libreel.dll) opens local files only: its FFmpeg carries no
 *   network protocol, so there a network stream's name with network on raises
 *   REEL_ERROR_OPEN, "network streams are not available: this engine's FFmpeg has
 *   no network protocols", before any connection is tried.
 *
 * libreel_playlist_pause(reel, exc)
 *   Pauses the playing input, or resumes it when paused. The clock stands still
 *   while paused. With nothing started, or at its end, nothing happens.
 *
 * libreel_playlist_stop(reel, exc)
 *   Stops playback: threads end, the window closes. The input stays valid and keeps
 *   its length, size and the time at which it stopped. Stopping nothing is no error.
 *
 * libreel_playlist_next(reel, exc) / libreel_playlist_prev(reel, exc)
 *   Plays the item after (before) the one last played; next with none played yet
 *   plays the first. Raises REEL_ERROR_NO_ITEM at either end of the list. As a play,
 *   one that fails leaves the position where it was.
 *
 * libreel_playlist_get_input(reel, exc)
 *   The input last played (playing, paused, stopped or ended). The same handle comes
 *   back until it is freed or a new play replaces it. Raises REEL_ERROR_NOT_PLAYING
 *   when nothing has been played.
 *
 * libreel_input_free(input)
 *   Releases the handle; the playback it stands for goes on. A later
 *   libreel_playlist_get_input hands out a new handle. A null or stale handle is ignored.
 *
 * libreel_input_get_length(input, exc)
 *   The media's duration in milliseconds (0 when the file does not tell).
 *
 * libreel_input_get_time(input, exc)
 *   The playback clock in milliseconds from the media's start: it advances while
 *   playing and stands still while paused, after a stop and at the end.
 *
 * libreel_input_get_position(input, exc)
 *   time / length, between 0 and 1 (0 when the length is unknown).
 *
 * libreel_set_fullscreen(input, exc) / libreel_toggle_fullscreen(input, exc)
 *   Switches the video to full screen (toggle: switches it over) and returns once the
 *   switch is done. In a window this is the desktop's full screen; on the null output
 *   it is the output's own state. Raises REEL_ERROR_NO_VIDEO for an input without
 *   video and REEL_ERROR_NOT_PLAYING once its playback has stopped or ended.
 *
 * libreel_get_fullscreen(input, exc)
 *   1 while the video is in full screen, 0 otherwise (also once playback has ended).
 *   Raises REEL_ERROR_NO_VIDEO for an input without video.
 *
 * libreel_video_get_width(input, exc) / libreel_video_get_height(input, exc)
 *   The video's display size in pixels: the coded width scaled by the sample aspect
 *   ratio, turned as the file's display matrix says (a 640x360 picture that a phone
 *   recorded sideways is 360x640). It is the size of the picture shown last (the
 *   header's until the first is shown): a stream whose pictures change size or aspect
 *   ratio mid-stream reports each in turn, and the window shows each at its own
 *   shape, letterboxed in the window's size. Raise REEL_ERROR_NO_VIDEO for an input
 *   without video. A file whose video this engine cannot decode plays its sound, and
 *   every video call on its input raises REEL_ERROR_NO_VIDEO saying why, naming the
 *   codec ("input N ('clip.avi'): no decoder for msmpeg4v3 video").
 *
 * libreel_audio_set_mute(reel, mute, exc) / libreel_audio_get_mute(reel, exc)
 *   Mute (non-zero) silences the instance's audio output from the next samples on;
 *   the getter returns 1 or 0. The state belongs to the instance and lasts across plays.
 *   The gain moves to a new mute or volume in a straight line, at full scale per
 *   5 ms, so that the change makes no click.
 *
 * libreel_audio_set_volume(reel, volume, exc) / libreel_audio_get_volume(reel, exc)
 *   Volume in percent, 0 to 200, a linear gain applied to the samples (above 100 the
 *   samples are clipped at full scale). Out of range raises REEL_ERROR_ARGUMENT.
 *   Muting keeps the volume.
 */

#endif /* REEL_H */
