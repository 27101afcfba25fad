// The engine's C entry points. Each one finds its handle in the registry, does its
// work in the engine's C++ core and turns any failure into the caller's exception
// record; no C++ exception leaves the library.
#include <chrono>
#include <new>
#include <optional>

#include "api/engine_error.h"
#include "api/exception_record.h"
#include "api/handle_registry.h"
#include "api/instance.h"
#include "media/ffmpeg.h"
#include "reel.h"

namespace {

using reel::EngineError;
using reel::Handles;

// Runs body; on failure raises the record and returns the result type's zero.
template <class Body>
auto Guarded(ReelException* exc, Body&& body) noexcept -> decltype(body()) {
  using Result = decltype(body());
  // The order of the handlers matters: EngineError and std::bad_alloc both derive from
  // std::exception, so the general handler must stay last or the engine's own codes would be lost.
  try {
    return body();
  } catch (const EngineError& error) {
    reel::RaiseException(exc, error.code(), error.what());
  } catch (const std::bad_alloc&) {
    reel::RaiseException(exc, REEL_ERROR_INTERNAL, "out of memory");
  } catch (const std::exception& error) {
    reel::RaiseException(exc, REEL_ERROR_INTERNAL, error.what());
  }
  // Reached only after a catch. The zero may also be a valid answer: a count of 0 is an empty
  // playlist or a failed call, and only the exception record tells them apart.
  if constexpr (!std::is_void_v<Result>) return Result{};
}

// Both overloads throw EngineError for a handle that is null, stale or of the other kind, so
// callers use the result without a null check. The returned shared_ptr keeps the object alive for
// the whole call, even if another thread removes the handle meanwhile.
std::shared_ptr<reel::Instance> Live(ReelInstance* reel) { return Handles().Find(reel); }
std::shared_ptr<reel::Input> Live(ReelInput* input) { return Handles().Find(input); }

// FFmpeg prints warnings about damaged files on stderr unless told otherwise; the
// engine reports its failures through exception records instead.
void QuietLibraries(bool verbose) { av_log_set_level(verbose ? AV_LOG_WARNING : AV_LOG_QUIET); }

}  // namespace

extern "C" {

REEL_EXPORT ReelInstance* libreel_new(int argc, const char* const* argv, ReelException* exc) {
  return Guarded(exc, [&] {
    reel::EngineOptions options = reel::ParseEngineOptions(argc, argv);
    // FFmpeg's log level belongs to the process, so the instance made last decides it for all of
    // them.
    QuietLibraries(options.verbose);
    return Handles().Add(std::make_shared<reel::Instance>(std::move(options)));
  });
}

// The handle leaves the registry before Close runs, so new calls with it already fail while
// playback is being ended. A call that found the instance earlier still holds its own shared_ptr.
// With no record to raise, a failure is dropped, and a handle that is not live is ignored.
REEL_EXPORT void libreel_destroy(ReelInstance* reel) {
  Guarded(nullptr, [&] {
    if (std::shared_ptr<reel::Instance> instance = Handles().Remove(reel)) instance->Close();
  });
}

// Frees the texts kept for this record, so a message pointer copied out of it must not be used
// afterwards.
REEL_EXPORT void libreel_exception_clear(ReelException* exc) { reel::ClearException(exc); }

REEL_EXPORT int libreel_playlist_add(ReelInstance* reel, const char* file_name, const char* item_name,
                                     ReelException* exc) {
  return Guarded(exc, [&] { return Live(reel)->Add(file_name, item_name, reel::ItemOptions{}); });
}

REEL_EXPORT int libreel_playlist_add_extended(ReelInstance* reel, const char* file_name, const char* item_name,
                                              int option_count, const char* const* options, ReelException* exc) {
  return Guarded(exc, [&] {
    // Looked up before the options are parsed, so a bad handle is reported ahead of a bad option.
    std::shared_ptr<reel::Instance> instance = Live(reel);
    return instance->Add(file_name, item_name, reel::ParseItemOptions(option_count, options));
  });
}

// Also stops playback and cancels an open in progress, not just emptying the list.
REEL_EXPORT void libreel_playlist_clear(ReelInstance* reel, ReelException* exc) {
  Guarded(exc, [&] { Live(reel)->Clear(); });
}

REEL_EXPORT int libreel_playlist_items_count(ReelInstance* reel, ReelException* exc) {
  return Guarded(exc, [&] { return Live(reel)->Count(); });
}

REEL_EXPORT int libreel_playlist_isplaying(ReelInstance* reel, ReelException* exc) {
  return Guarded(exc, [&] { return Live(reel)->IsPlaying() ? 1 : 0; });
}

// Returns once the file has been opened and its session has replaced the old one, or with the
// reason it could not. The open runs on the calling thread, so other threads can still use the
// instance, and their play, stop, clear or destroy makes this call fail. The options given here
// are merged over those stored with the item for this playback.
REEL_EXPORT void libreel_playlist_play(ReelInstance* reel, int item_id, int option_count, const char* const* options,
                                       ReelException* exc) {
  Guarded(exc, [&] {
    std::shared_ptr<reel::Instance> instance = Live(reel);
    instance->Play(item_id, reel::ParseItemOptions(option_count, options));
  });
}

REEL_EXPORT void libreel_playlist_pause(ReelInstance* reel, ReelException* exc) {
  Guarded(exc, [&] { Live(reel)->Pause(); });
}

REEL_EXPORT void libreel_playlist_stop(ReelInstance* reel, ReelException* exc) {
  Guarded(exc, [&] { Live(reel)->Stop(); });
}

// Opens the neighbouring item just as play does, with no overrides, so it blocks and can be
// cancelled in the same way.
REEL_EXPORT void libreel_playlist_next(ReelInstance* reel, ReelException* exc) {
  Guarded(exc, [&] { Live(reel)->Next(); });
}

REEL_EXPORT void libreel_playlist_prev(ReelInstance* reel, ReelException* exc) {
  Guarded(exc, [&] { Live(reel)->Previous(); });
}

// Repeated calls return the same handle until the caller frees it or another session takes over.
// After a free, the next call makes a new handle for the same session, even if playback was
// stopped. Before anything has played, it returns null with REEL_ERROR_NOT_PLAYING.
REEL_EXPORT ReelInput* libreel_playlist_get_input(ReelInstance* reel, ReelException* exc) {
  return Guarded(exc, [&] { return Live(reel)->CurrentInput(); });
}

// Gives up only the handle's share of the session: the instance holds its own, so playback goes
// on.
REEL_EXPORT void libreel_input_free(ReelInput* input) {
  Guarded(nullptr, [&] { Handles().Remove(input); });
}

// Input calls go straight to the session instead of through the instance's command thread, so they
// do not wait behind queued commands or report a pending playback failure.
REEL_EXPORT int64_t libreel_input_get_length(ReelInput* input, ReelException* exc) {
  return Guarded(exc, [&] { return Live(input)->session().LengthMs(); });
}

REEL_EXPORT int64_t libreel_input_get_time(ReelInput* input, ReelException* exc) {
  return Guarded(exc, [&] { return Live(input)->session().TimeMs(); });
}

REEL_EXPORT double libreel_input_get_position(ReelInput* input, ReelException* exc) {
  return Guarded(exc, [&] { return Live(input)->session().Position(); });
}

REEL_EXPORT void libreel_toggle_fullscreen(ReelInput* input, ReelException* exc) {
  Guarded(exc, [&] {
    std::shared_ptr<reel::Input> live = Live(input);
    // Throws REEL_ERROR_NO_VIDEO when the media has no playable video, as do the other fullscreen
    // and size calls.
    live->video_session().ToggleFullscreen();
  });
}

REEL_EXPORT void libreel_set_fullscreen(ReelInput* input, ReelException* exc) {
  Guarded(exc, [&] {
    std::shared_ptr<reel::Input> live = Live(input);
    live->video_session().SetFullscreen(true);
  });
}

REEL_EXPORT int libreel_get_fullscreen(ReelInput* input, ReelException* exc) {
  return Guarded(exc, [&] {
    std::shared_ptr<reel::Input> live = Live(input);
    return live->video_session().Fullscreen() ? 1 : 0;
  });
}

REEL_EXPORT int libreel_video_get_width(ReelInput* input, ReelException* exc) {
  return Guarded(exc, [&] {
    std::shared_ptr<reel::Input> live = Live(input);
    return live->video_session().picture_size().width;
  });
}

REEL_EXPORT int libreel_video_get_height(ReelInput* input, ReelException* exc) {
  return Guarded(exc, [&] {
    std::shared_ptr<reel::Input> live = Live(input);
    return live->video_session().picture_size().height;
  });
}

REEL_EXPORT int libreel_audio_get_mute(ReelInstance* reel, ReelException* exc) {
  return Guarded(exc, [&] { return Live(reel)->Muted() ? 1 : 0; });
}

// Mute and volume belong to the instance, not to a session, so a setting made before play carries
// over to each new session.
REEL_EXPORT void libreel_audio_set_mute(ReelInstance* reel, int mute, ReelException* exc) {
  Guarded(exc, [&] { Live(reel)->SetMute(mute != 0); });
}

REEL_EXPORT int libreel_audio_get_volume(ReelInstance* reel, ReelException* exc) {
  return Guarded(exc, [&] { return Live(reel)->Volume(); });
}

REEL_EXPORT void libreel_audio_set_volume(ReelInstance* reel, int volume, ReelException* exc) {
  // The range is checked before storing: 200 is accepted, while 201 raises REEL_ERROR_ARGUMENT and
  // leaves the old volume.
  Guarded(exc, [&] { Live(reel)->SetVolume(volume); });
}

REEL_EXPORT int libreel_event_wait(ReelInstance* reel, int timeout_ms, ReelEvent* event, ReelException* exc) {
  return Guarded(exc, [&] {
    // Arguments are checked before waiting, so a bad call does not take an event off the queue and
    // lose it.
    if (event == nullptr) throw EngineError(REEL_ERROR_ARGUMENT, "the event record is null");
    if (timeout_ms < 0)
      throw EngineError(REEL_ERROR_ARGUMENT, "timeout " + std::to_string(timeout_ms) + " ms is negative");
    std::shared_ptr<reel::Instance> instance = Live(reel);
    // A timeout of 0 only polls. Destroying the instance from another thread closes the queue and
    // ends this wait early; the shared_ptr above keeps the queue alive until then.
    std::optional<reel::Event> next = instance->events().Wait(std::chrono::milliseconds(timeout_ms));
    // On a timeout or a closed queue the caller's event record is left untouched.
    if (!next) return 0;
    *event = ReelEvent{next->type, next->code, next->time_ms, next->width, next->height, nullptr};
    // The queue owns the text and replaces it at the next error event, so the host must copy a
    // message it wants to keep. Other kinds leave the pointer null.
    if (next->type == REEL_EVENT_ERROR) event->message = instance->events().Hold(std::move(next->message));
    return 1;
  });
}

// Once another play has replaced the session, its handle is stale, so a late seek raises
// REEL_ERROR_HANDLE instead of moving the new playback.
REEL_EXPORT void libreel_input_set_time(ReelInput* input, int64_t time_ms, ReelException* exc) {
  Guarded(exc, [&] { Live(input)->session().Seek(time_ms); });
}

REEL_EXPORT void libreel_input_set_position(ReelInput* input, double position, ReelException* exc) {
  Guarded(exc, [&] { Live(input)->session().SeekToPosition(position); });
}

}  // extern "C"
