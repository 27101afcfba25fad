// An engine instance: its playlist, its mute and volume, its events and the session
// playing its current item. One thread owns all of it (CommandThread): each call is
// carried out there, in the order the calls came, and none of them waits on an
// output, a window, a picture, a sound or a thread's end. The open of a file to
// play runs on the caller's thread, outside that order, so that no call waits for
// it; a stopped session's threads are joined by the instance's reaper.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "api/command_thread.h"
#include "api/events.h"
#include "api/options.h"
#include "api/playlist.h"
#include "audio/audio_gain.h"
#include "media/media_file.h"
#include "playback/session.h"
#include "reel_api.h"

namespace reel {

// The handle of a session handed to the caller. It keeps what the session tells
// about its media alive after playback ends, until the handle goes.
class Input {
 public:
  Input(std::shared_ptr<Session> session, std::uintptr_t number) : session_(std::move(session)), number_(number) {}
  Session& session() const { return *session_; }
  // The session, after checking that it has video (EngineError(REEL_ERROR_NO_VIDEO) if not).
  Session& video_session() const;

 private:
  std::shared_ptr<Session> session_;
  std::uintptr_t number_;
};

class Instance {
 public:
  explicit Instance(EngineOptions options);
  ~Instance();

  int Add(const char* file_name, const char* item_name, const ItemOptions& options);
  void Clear();
  int Count();
  bool IsPlaying();
  void Play(int item_id, const ItemOptions& overrides);
  void Next();
  void Previous();
  void Pause();
  void Stop();
  ReelInput* CurrentInput();

  void SetMute(bool muted) { controls_->muted.store(muted); }
  bool Muted() const { return controls_->muted.load(); }
  void SetVolume(int volume);
  int Volume() const { return controls_->volume.load(); }

  EventQueue& events() { return *events_; }

  // Ends playback, gives up an open in progress, makes the instance's input handle
  // stale and waits for every thread of the instance.
  void Close();

 private:
  // Finds the item on the owner, opens it on the caller's thread, and only then
  // has the owner replace what plays.
  void PlayFound(const std::function<const PlaylistItem&(const Playlist&)>& find, const ItemOptions& overrides);
  void CancelOpening(int code, const std::string& reason);
  void StopSession();
  void DropSession();
  void ReportFailure();  // throws EngineError(REEL_ERROR_INTERNAL) once after a failure

  const EngineOptions options_;
  std::shared_ptr<AudioControls> controls_ = std::make_shared<AudioControls>();
  std::shared_ptr<EventQueue> events_ = std::make_shared<EventQueue>();
  // --- Owned by the command thread: touched only by the commands it runs ---
  Playlist playlist_;
  std::shared_ptr<Session> session_;
  std::shared_ptr<Cancellation> session_reads_;  // gives up session_'s blocked reads when it stops
  std::shared_ptr<Cancellation> opening_;        // the open in progress, or null
  ReelInput* input_ = nullptr;  // handed out for session_, or null
  bool closed_ = false;         // destroyed while another thread still held it
  // --- End of the owned fields ---
  // Joins the threads of the sessions handed to it, so that stop and play never
  // wait for a decoder to finish its frame; ends once it has joined them all.
  CommandThread reaper_;
  CommandThread owner_;  // last: ends first, before what its commands touch
};

}  // namespace reel
