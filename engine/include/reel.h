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
 * Threads. Every entry point may be called from any thread. Each instance has one
 * thread of its own that owns its playlist and its playback: the calls on an
 * instance are carried out there, one after the other in the order they came, and
 * none of them waits for an output, a window, a picture, a sound or the end of a
 * thread. Opening a file to play runs on the caller's thread, outside that order:
 * no other call waits for it, and stop, clear, destroy or another play give it up
 * (see libreel_playlist_play). The getters of an input do not wait for the
 * instance's other calls.
 * Playback runs on the engine's own threads: one reads the file, one decodes each
 * stream, one presents the video (and owns the window), one starts the outputs and
 * the clock, and one paces the null audio output. They belong to the playing input;
 * a stopped input's threads are joined by a thread of the instance, never by the
 * call that stopped it. A failure on one of them (out of memory, a decoder that
 * gives up) ends that playback, never the host: REEL_EVENT_ERROR (code
 * REEL_ERROR_INTERNAL) and REEL_EVENT_STOPPED come, and the next call on the
 * instance that goes through its thread (add, clear, items_count, isplaying, play,
 * pause, stop, next, prev, get_input) raises REEL_ERROR_INTERNAL once, naming the
 * file and the reason, and does nothing else.
 *
 * Bounds. However the file, the display or the sound server behave, measured on the
 * engine's side of the call:
 *   libreel_playlist_play, _next, _prev: once the file is open and its streams are
 *     known, within the open timeout (--open-timeout) plus 50 ms. They wait for no
 *     output, window, picture or sound.
 *   libreel_event_wait: within its timeout plus 50 ms.
 *   libreel_input_set_time, _set_position: within 50 ms; they wait for no picture
 *     or sound (REEL_EVENT_SEEK_DONE says when those are out).
 *   libreel_destroy: within 1 s plus the time the slowest decoder takes for one
 *     packet; nothing of the instance runs afterwards (see Outputs for an output
 *     library that never returns).
 *   libreel_set_fullscreen, libreel_toggle_fullscreen: within 50 ms plus the time
 *     the window system takes for the switch (SDL waits for it, up to its own bound),
 *     and while the window is still opening, until it has opened or playback no
 *     longer waits for it (REEL_OUTPUT_OPEN_BOUND_MS at most).
 *   every other entry point: within 50 ms on a loaded machine.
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
 * Outputs that may hang open where a hang delays only that output: the window on
 * the presenting thread, the audio device on a thread of its own. Before SDL is let
 * near an X server or a PulseAudio server, the engine asks that server the first
 * question of its protocol; playback does not wait for one that has not answered
 * within 1000 ms. Whatever an output takes, playback waits for it at most
 * REEL_OUTPUT_OPEN_BOUND_MS from play, and then plays on with the null output for
 * it. The window's opener goes on waiting for its server and for SDL, and a window
 * that opens late is taken at the next picture: the playback shows in it from then
 * on, in full screen if that was asked for meanwhile (libreel_set_fullscreen waits
 * for no late window); a stop or the end gives it up. So for the audio device: one
 * that opens late (at the rate and channels asked for) takes the sound over between
 * two of the null output's 20 ms periods, from the first sample not yet played, and
 * the clock follows it from there. An opener given up on stops what it does as soon
 * as the output library lets it. Destroy waits up
 * to REEL_OPENER_GRACE_MS for each opener to end (after a stop or another play, the
 * engine's own thread does), so that nothing of the playback runs after it; one held
 * longer inside an output library that does not return is left behind, closes what
 * it opens late itself, and touches nothing of the playback.
 * The host hears of an output it did not get as REEL_EVENT_ERROR with
 * REEL_ERROR_OUTPUT and a message that says why ("cannot play 'x.avi': no audio
 * device: ...; playing without sound", "cannot show 'x.avi': no window: ...; playing
 * without a picture output"): always for a server that did not answer or an output
 * that took too long, and for any failure of an output forced to "sdl"; under "auto"
 * a machine that simply has no display or sound device plays on the null output
 * without a word, as before.
 * libreel_new's options can force either output to "sdl" or "null". SDL video is
 * driven by one thread at a time, so one input in the process has a window: while it
 * plays, another instance's input goes to the null output (forced to "sdl", with the
 * error event above). SDL's start is not thread-safe, so outputs that start it
 * wait for one another, until they are given up. Without a window manager an
 * X server ignores full screen; libreel_get_fullscreen then says 0, since the window
 * does not cover the screen.
 *
 * No stall. A stream that gives nothing to play leaves the playback, which goes on
 * with the other stream, or on the system clock when the sound left: audio once 64
 * packets in a row gave no sample that can be played (undecodable, or a layout that
 * cannot be converted), video once 250 packets in a row gave no picture before the
 * first. The host hears REEL_EVENT_ERROR with REEL_ERROR_NOT_MEDIA ("the audio of
 * 'x.mkv' cannot be played (...): playing on without it"), also at play for a
 * stream that no decoder here plays beside one that plays. When every stream has
 * left, playback ends (REEL_EVENT_END). The reader's budget for packets read ahead
 * never leaves a decoder without packets while another stream's queue is full: for
 * a stream whose queue is empty it reads on, up to 150 MiB ahead. A stream whose
 * packets lie further on than that (a file muxed badly), once its decoder has
 * decoded all it was given and, for sound, the clock waits for it (all of it played,
 * or too little yet to start), plays as though it ended there, and leaves once the
 * reader meets its next packet ("... cannot be played (it lies more than 150 MiB
 * further on in the file than the video played beside it)"); a stream that simply
 * ends early is no error, nor is sound stored in place beside pictures that weigh
 * more than that in the time its buffer plays.
 *
 * Events. libreel_event_wait hands out, one at a time and in the order they
 * happened, what the instance's playbacks did. A playback that play started posts:
 *   REEL_EVENT_VIDEO_SIZE   first, at play, when the media has video (its display
 *                           size as the header gives it), and again each time a
 *                           picture shown has another display size than the one
 *                           told last (a stream that changes its size or its
 *                           pixels' shape in mid-stream), before the playback's
 *                           last event; by the time a host takes one,
 *                           libreel_video_get_width/height say its size (until
 *                           the next);
 *   REEL_EVENT_PLAYING      once the first picture has been shown and the first
 *                           sound heard (either alone when the media has only one;
 *                           after the first picture's REEL_EVENT_VIDEO_SIZE when
 *                           its size is not the header's);
 *   REEL_EVENT_PAUSED, REEL_EVENT_RESUMED   for each pause and resume;
 *   REEL_EVENT_SEEK_DONE    once for each libreel_input_set_time or _set_position that
 *                           did not raise, in the order they were called: once the
 *                           first picture at the target has been shown and its sound
 *                           heard, after REEL_EVENT_PLAYING (paused: once the picture
 *                           is shown; the sound comes with the resume). A seek that
 *                           another one replaces before its picture came has its
 *                           SEEK_DONE when the next one is called; one under way when
 *                           the playback ends or stops has it just before END or
 *                           STOPPED. time_ms is the seek's target;
 *   and last exactly one of
 *   REEL_EVENT_END          the media played to its end, or the viewer closed the
 *                           window (always after REEL_EVENT_PLAYING), or
 *   REEL_EVENT_STOPPED      stop, clear, another play or destroy ended it, or a
 *                           failure did (after its REEL_EVENT_ERROR).
 * REEL_EVENT_ERROR may come at any point between the first and the last: an output
 * it did not get, a stream that left, a failure. A play that raises posts nothing.
 * The events of a playback that another play replaced all come before those of the
 * new one. An instance keeps the newest 1024 events a host has not taken.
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

/* The engine's own build defines REEL_BUILDING_ENGINE and exports the entry points;
 * a program that links libreel.dll imports them. */
#if defined(_WIN32) && defined(REEL_BUILDING_ENGINE)
#define REEL_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define REEL_EXPORT __declspec(dllimport)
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
#define REEL_ERROR_NOT_SEEKABLE 10 /* the input cannot seek: read as a stream, or its length unknown */

/* Event types (libreel_event_wait). */
#define REEL_EVENT_VIDEO_SIZE 1 /* the video's display size, known at play or changed */
#define REEL_EVENT_PLAYING 2    /* the first picture is shown and the first sound heard */
#define REEL_EVENT_PAUSED 3
#define REEL_EVENT_RESUMED 4
#define REEL_EVENT_END 5        /* the media played to its end (or the viewer closed the window) */
#define REEL_EVENT_STOPPED 6    /* stop, clear, another play, or a failure ended it */
#define REEL_EVENT_ERROR 7      /* code and message say what; playback goes on unless STOPPED follows */
#define REEL_EVENT_SEEK_DONE 8  /* a seek's first picture is shown and its sound heard; time_ms: its target */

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

/* How long playback waits for an output (window, audio device) before it plays on
 * with the null output, counted from play. */
#define REEL_OUTPUT_OPEN_BOUND_MS 5000
/* How long destroy waits for each output opener that playback gave up on. */
#define REEL_OPENER_GRACE_MS 450

#ifdef __cplusplus
extern "C" {
#endif

#define REEL_DECLARE_EXPORT(result, name, params, args) REEL_EXPORT result name params;
REEL_ENTRY_POINTS(REEL_DECLARE_EXPORT)
REEL_LATER_ENTRY_POINTS(REEL_DECLARE_EXPORT)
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
 *   A libreel_event_wait waiting on the instance returns 0.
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
 *   option_count is 0) override the item's own. Returns once the file is open,
 *   its streams are known and playback has been started: libreel_playlist_isplaying
 *   is then 1, and the outputs open, the first picture and the first sound come on
 *   the engine's threads (REEL_EVENT_PLAYING says when). At the end of the media
 *   playing ends by itself (REEL_EVENT_END); the playlist does not move on.
 *   The file is opened first, and only then replaces what plays: until then the
 *   current playback goes on, and a play that fails leaves playback, the input, the
 *   playlist's position and libreel_playlist_get_input as they were.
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
 * libreel_event_wait(reel, timeout_ms, event, exc)
 *   Takes the instance's next event into *event and returns 1, waiting up to
 *   timeout_ms milliseconds (0: not at all) for one to come; returns 0 when none
 *   came. event->message (REEL_EVENT_ERROR only, otherwise null) is owned by the
 *   engine and valid until the next libreel_event_wait on that instance returns or
 *   the instance is destroyed. A null event or a negative timeout raises
 *   REEL_ERROR_ARGUMENT. The C example in README.md plays a file to its end with it.
 *
 * libreel_input_set_time(input, time_ms, exc)
 *   Seeks the playing or paused input to time_ms milliseconds from the media's start
 *   and returns at once: libreel_input_get_time then reads time_ms. Like the getters it
 *   is carried out on the caller's thread, outside the instance's order of calls: it
 *   only hands the target to the playback's threads. The picture shown
 *   next is the first frame at or after the target, as `ffmpeg -ss` decodes it
 *   (decoded from the keyframe before it, nothing before the target shown), and the
 *   sound resumes at the target, the first samples before it cut off. Paused, the
 *   input shows that picture and stays paused at the target. A target at or beyond
 *   the length is the length: the media ends there (REEL_EVENT_SEEK_DONE, then
 *   REEL_EVENT_END). Beyond where the data ends (a file cut short, a raw stream),
 *   the time reads time_ms until the playback finds nothing there, and from
 *   REEL_EVENT_END on where the data ends, as when played through. Errors:
 *   REEL_ERROR_ARGUMENT for a negative time; REEL_ERROR_NOT_PLAYING once the
 *   playback has stopped or ended;
 *   REEL_ERROR_NOT_SEEKABLE for a source read as a stream, which cannot go back (a
 *   network stream of unknown length). A seek that raises changes nothing. A file
 *   with no index to seek in (a raw H.264 or HEVC stream) is read again from its
 *   first packet, its pictures up to the target decoded and not shown, so that seek
 *   takes as long as decoding up to the target. Should the file itself refuse even
 *   that later (a format FFmpeg cannot seek in),
 *   REEL_EVENT_ERROR with REEL_ERROR_NOT_SEEKABLE says so and playback goes on
 *   from where it was, past the target.
 *
 * libreel_input_set_position(input, position, exc)
 *   As libreel_input_set_time with position times the length (0 to 1; anything else,
 *   or not a number, raises REEL_ERROR_ARGUMENT). With the length unknown it raises
 *   REEL_ERROR_NOT_SEEKABLE.
 *
 * libreel_audio_set_volume(reel, volume, exc) / libreel_audio_get_volume(reel, exc)
 *   Volume in percent, 0 to 200, a linear gain applied to the samples (above 100 the
 *   samples are clipped at full scale). Out of range raises REEL_ERROR_ARGUMENT.
 *   Muting keeps the volume.
 */

#endif /* REEL_H */
