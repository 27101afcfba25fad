/* The engine's C interface: its types and the one list of its 27 entry points,
 * with a second list of the entry points that came later.
 *
 * Everything that names the entry points expands REEL_ENTRY_POINTS: the program's
 * slots and resolution loop, the test engine's exports and the engine's own
 * declarations. The list's order is the order in which the program resolves the
 * entry points and reports the missing ones. REEL_LATER_ENTRY_POINTS lists the
 * ones the program does not resolve: the engine declares and exports both lists.
 *
 * Each row is REEL_ENTRY(result, name, (parameters), (argument names)).
 * Every call but libreel_destroy's and libreel_input_free's takes the caller's
 * exception record last (libreel_exception_clear's takes nothing else); a failed
 * call raises it (code non-zero, message a text owned by the engine, valid until
 * the record is cleared). */
#ifndef REEL_API_H
#define REEL_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ReelException {
  int32_t code;        /* 0 while clear */
  const char* message; /* may be null even when raised */
} ReelException;

typedef struct ReelInstance ReelInstance; /* opaque */
typedef struct ReelInput ReelInput;       /* opaque; owned by its instance */

/* What libreel_event_wait hands out (reel.h: REEL_EVENT_ and their order). */
typedef struct ReelEvent {
  int32_t type;        /* REEL_EVENT_ */
  int32_t code;        /* REEL_EVENT_ERROR: a REEL_ERROR_ code; otherwise 0 */
  int64_t time_ms;     /* the playback time when it happened */
  int32_t width;       /* REEL_EVENT_VIDEO_SIZE: the display size; otherwise 0 */
  int32_t height;
  const char* message; /* REEL_EVENT_ERROR: what went wrong; otherwise null */
} ReelEvent;

#define REEL_ENTRY_POINTS(REEL_ENTRY)                                                                    \
  /* argv: argc texts, then a null; argv[0] is the installation directory. */                            \
  REEL_ENTRY(ReelInstance*, libreel_new, (int argc, const char* const* argv, ReelException* exc),        \
             (argc, argv, exc))                                                                          \
  REEL_ENTRY(void, libreel_destroy, (ReelInstance * reel), (reel))                                       \
  REEL_ENTRY(void, libreel_exception_clear, (ReelException * exc), (exc))                                \
  /* file_name is UTF-8; returns the new item's id. */                                                   \
  REEL_ENTRY(int, libreel_playlist_add,                                                                  \
             (ReelInstance * reel, const char* file_name, const char* item_name, ReelException* exc),    \
             (reel, file_name, item_name, exc))                                                          \
  /* As libreel_playlist_add, with option_count "key=value" texts for that item. */                      \
  REEL_ENTRY(int, libreel_playlist_add_extended,                                                         \
             (ReelInstance * reel, const char* file_name, const char* item_name, int option_count,       \
              const char* const* options, ReelException* exc),                                           \
             (reel, file_name, item_name, option_count, options, exc))                                   \
  REEL_ENTRY(void, libreel_playlist_clear, (ReelInstance * reel, ReelException * exc), (reel, exc))      \
  REEL_ENTRY(int, libreel_playlist_items_count, (ReelInstance * reel, ReelException * exc), (reel, exc))  \
  REEL_ENTRY(int, libreel_playlist_isplaying, (ReelInstance * reel, ReelException * exc), (reel, exc))    \
  /* Plays item_id with option_count "key=value" texts (options may be null when none). */               \
  REEL_ENTRY(void, libreel_playlist_play,                                                                \
             (ReelInstance * reel, int item_id, int option_count, const char* const* options,            \
              ReelException* exc),                                                                       \
             (reel, item_id, option_count, options, exc))                                                \
  /* Pauses; resumes when paused. */                                                                     \
  REEL_ENTRY(void, libreel_playlist_pause, (ReelInstance * reel, ReelException * exc), (reel, exc))       \
  REEL_ENTRY(void, libreel_playlist_stop, (ReelInstance * reel, ReelException * exc), (reel, exc))        \
  REEL_ENTRY(void, libreel_playlist_next, (ReelInstance * reel, ReelException * exc), (reel, exc))        \
  REEL_ENTRY(void, libreel_playlist_prev, (ReelInstance * reel, ReelException * exc), (reel, exc))        \
  REEL_ENTRY(ReelInput*, libreel_playlist_get_input, (ReelInstance * reel, ReelException * exc),          \
             (reel, exc))                                                                                \
  REEL_ENTRY(void, libreel_input_free, (ReelInput * input), (input))                                     \
  /* Milliseconds. */                                                                                    \
  REEL_ENTRY(int64_t, libreel_input_get_length, (ReelInput * input, ReelException * exc), (input, exc))   \
  REEL_ENTRY(int64_t, libreel_input_get_time, (ReelInput * input, ReelException * exc), (input, exc))     \
  /* time / length, 0 to 1. */                                                                           \
  REEL_ENTRY(double, libreel_input_get_position, (ReelInput * input, ReelException * exc), (input, exc))  \
  REEL_ENTRY(void, libreel_toggle_fullscreen, (ReelInput * input, ReelException * exc), (input, exc))     \
  REEL_ENTRY(void, libreel_set_fullscreen, (ReelInput * input, ReelException * exc), (input, exc))        \
  REEL_ENTRY(int, libreel_get_fullscreen, (ReelInput * input, ReelException * exc), (input, exc))         \
  REEL_ENTRY(int, libreel_video_get_width, (ReelInput * input, ReelException * exc), (input, exc))        \
  REEL_ENTRY(int, libreel_video_get_height, (ReelInput * input, ReelException * exc), (input, exc))       \
  REEL_ENTRY(int, libreel_audio_get_mute, (ReelInstance * reel, ReelException * exc), (reel, exc))        \
  /* mute: non-zero mutes, 0 unmutes. */                                                                 \
  REEL_ENTRY(void, libreel_audio_set_mute, (ReelInstance * reel, int mute, ReelException* exc),          \
             (reel, mute, exc))                                                                          \
  /* Volume in percent, 0 to 200. */                                                                     \
  REEL_ENTRY(int, libreel_audio_get_volume, (ReelInstance * reel, ReelException * exc), (reel, exc))      \
  REEL_ENTRY(void, libreel_audio_set_volume, (ReelInstance * reel, int volume, ReelException* exc),      \
             (reel, volume, exc))

/* The entry points beyond the program's 27, in the same form. */
#define REEL_LATER_ENTRY_POINTS(REEL_ENTRY)                                                              \
  /* Waits up to timeout_ms for the instance's next event; 1 with *event filled, 0 when none came. */    \
  REEL_ENTRY(int, libreel_event_wait, (ReelInstance * reel, int timeout_ms, ReelEvent* event,            \
                                       ReelException* exc),                                              \
             (reel, timeout_ms, event, exc))                                                          \
  /* Seeks to time_ms from the media's start; returns at once (REEL_EVENT_SEEK_DONE follows). */         \
  REEL_ENTRY(void, libreel_input_set_time, (ReelInput * input, int64_t time_ms, ReelException* exc),     \
             (input, time_ms, exc))                                                                      \
  /* Seeks to position (0 to 1) of the length. */                                                      \
  REEL_ENTRY(void, libreel_input_set_position, (ReelInput * input, double position, ReelException* exc), \
             (input, position, exc))

#ifdef __cplusplus
}
#endif

#endif /* REEL_API_H */
