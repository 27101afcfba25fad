// An engine instance: its playlist, its mute and volume, and the session playing
// its current item. Calls on one instance are serialised by its lock, except the
// open of a file to play, which runs outside it so that no call waits for it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "audio_gain.h"
#include "media_file.h"
#include "options.h"
#include "playlist.h"
#include "reel_api.h"
#include "session.h"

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

  // Ends playback, gives up an open in progress and makes the instance's input handle stale.
  void Close();

 private:
  // Finds the item under the lock, opens it outside, and only then replaces what plays.
  void PlayFound(const std::function<const PlaylistItem&(const Playlist&)>& find, const ItemOptions& overrides);
  void CancelOpeningLocked(int code, const std::string& reason);
  void StopSessionLocked();
  void DropSessionLocked();

  // Guards everything below. Never held while a file opens, which can take as long
  // as the open timeout; held while a session starts or stops (bounded by its threads).
  std::mutex mutex_;
  const EngineOptions options_;
  Playlist playlist_;
  std::shared_ptr<AudioControls> controls_ = std::make_shared<AudioControls>();
  std::shared_ptr<Session> session_;
  std::shared_ptr<Cancellation> session_reads_;  // gives up session_'s blocked reads when it stops
  std::shared_ptr<Cancellation> opening_;        // the open in progress, or null
  ReelInput* input_ = nullptr;  // handed out for session_, or null
  bool closed_ = false;         // destroyed while another thread still held it
};

}  // namespace reel
