// One playback of one item: the opened file, the engine's threads that read,
// decode and present it, its clock and its outputs. Made by play, ended by stop (or
// by the end of the media, by the viewer closing the window, or by a failure on one
// of its threads); what it tells about the media stays readable afterwards.
//
// Threads: the reader feeds one packet queue per stream; a decoder per stream turns
// packets into frames (video) or samples (audio); the audio output plays the samples
// and anchors the clock; the presenter shows each frame when the clock reaches it,
// owns the window and notices the end. The presenter's thread opens the video output
// first (SDL wants the window made on the thread that drives it) and then waits: it
// presents only once everything it touches (clock, audio output, queues, the other
// threads) has been started. Every thread body runs contained (engine_thread.h).
//
// The start: the audio output starts playing once the first picture is decoded and
// some sound is buffered, and it starts the clock when that sound is really heard;
// the first picture is shown then. Without sound the session starts the clock
// itself once the first picture is decoded.
//
// Locks, and which may be taken inside which (never the other way round):
//   Instance::mutex_  >  Session::output_mutex_  >  SDL's audio device lock  >
//   Session::mutex_  >  the Clock's, the packet and frame queues', the audio
//   buffer's, the FullscreenPort's and the null audio output's own locks.
// SDL runs its audio callback holding the device's lock, and the callback takes
// Session::mutex_ (Wake, OnAudioDrained, Fail): so Session::mutex_ is never held
// while a device is started, closed or locked. Nor is it held
// while a thread blocks on a queue or joins a thread, or around a video output's
// calls (Present, Service); of the outputs' calls only AudioOutput::SetPaused, which
// takes no lock but its own, is made under it. The null audio output calls back
// holding none of its locks. The queues, the audio buffer, the clock and the port
// each guard their own fields and take no other lock while they hold theirs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio_buffer.h"
#include "audio_gain.h"
#include "audio_output.h"
#include "bounded_queue.h"
#include "clock.h"
#include "media_file.h"
#include "options.h"
#include "packet_queues.h"
#include "picture_shape.h"
#include "playlist.h"
#include "video_output.h"

namespace reel {

class Session {
 public:
  // Starts playing the item's opened file; returns once it plays. Throws EngineError.
  Session(const PlaylistItem& item, MediaFile media, const EngineOptions& engine,
          std::shared_ptr<const AudioControls> controls);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void TogglePause();
  void Stop();
  bool IsPlaying() const;
  // Once after one of the session's threads failed: what to report ("playback of
  // 'x.avi' failed: out of memory"); nullopt otherwise, and on every later call.
  std::optional<std::string> TakeFailure();

  const std::string& file_name() const { return file_name_; }
  const MediaInfo& info() const { return info_; }
  // The display size of the picture shown last; the header's before the first.
  PictureSize picture_size() const {
    const std::uint64_t shown = shown_size_.load();
    if (shown == 0) return PictureSize{info_.display_width, info_.display_height};
    return PictureSize{static_cast<int>(shown >> 32), static_cast<int>(shown & 0xffffffffu)};
  }
  std::int64_t TimeMs() const;
  double Position() const;

  // Video only (callers check info().has_video).
  void SetFullscreen(bool on) { port_->Set(on); }
  void ToggleFullscreen() { port_->Toggle(); }
  bool Fullscreen() const { return port_->Get(); }

  // What the video output has shown and skipped so far.
  std::uint64_t frames_presented() const { return frames_presented_.load(); }
  std::uint64_t frames_dropped() const { return frames_dropped_.load(); }
  // Of the presented ones, those shown more than their own duration after their time.
  std::uint64_t frames_late() const { return frames_late_.load(); }
  bool window_shown() const { return window_shown_; }

 private:
  struct TimedFrame {
    FramePtr frame;
    double media_time;
    double duration;
  };
  // The presenter's view between two frames.
  struct Screen {
    std::optional<TimedFrame> next;        // taken from the queue, not yet shown
    double shown_until;                    // the end of the last frame shown or skipped
    std::optional<double> last_presented;  // the media time at which the picture last changed
  };

  // What the audio decoder buffers before the device starts, so that its first
  // blocks are whole.
  static constexpr double kAudioStartSeconds = 0.1;

  void StartAudio(const EngineOptions& engine);
  void StartClockWhenReady();
  void MarkReady(bool Session::*what);
  void OpenPresenter(const EngineOptions& engine, const std::string& title);
  template <class Body>
  std::thread StartContained(const char* name, Body body);
  void ReadPackets();
  void DecodeVideo(CodecContextPtr decoder);
  void DecodeAudio(CodecContextPtr decoder);
  // The presenter: opens the output, waits for the start, presents, tears down.
  void Present(OutputChoice choice, const std::string& title);
  std::unique_ptr<VideoOutput> OpenVideoOutput(OutputChoice choice, const std::string& title, std::string& failure);
  void PresentUntilTheEnd(VideoOutput* output);
  std::optional<double> ServeScreen(VideoOutput* output, Screen& screen, std::unique_lock<std::mutex>& lock,
                                    bool& handled);
  void EndPresenting(std::unique_ptr<VideoOutput> output);
  void Wake();
  // With mutex_ held: what the waiters on changed_ look at has changed.
  void Changed();
  void OnAudioDrained();
  void Fail(const char* thread_name, const std::string& reason);
  void Halt();
  void Release();

  const std::string file_name_;
  std::shared_ptr<const AudioControls> controls_;
  MediaFile media_;
  const MediaInfo info_;
  Clock clock_;

  // The packet queues' slots; -1 for a stream that is not played.
  int video_slot_ = -1;
  int audio_slot_ = -1;
  std::unique_ptr<PacketQueues> packets_;
  BoundedQueue<TimedFrame> frames_;  // sized by the pictures' bytes (frame_schedule.h)
  std::unique_ptr<AudioBuffer> audio_buffer_;
  std::shared_ptr<FullscreenPort> port_;  // set by the presenter before the constructor goes on

  // Held while the audio output is started or taken away, so neither happens in the
  // middle of the other; taken before mutex_, never inside it.
  std::mutex output_mutex_;
  // --- Guarded by mutex_ (audio_output_ written under output_mutex_ too) ---
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;  // counts changes, so no wake-up is missed
  bool started_ = false;          // the presenter may begin presenting
  bool stop_ = false;
  bool paused_ = false;
  bool ended_ = false;
  bool video_done_ = false;
  bool audio_done_ = false;
  bool picture_ready_ = false;  // the first frame is decoded, or there is none
  bool sound_ready_ = false;    // enough samples to start with are buffered, or all there are
  bool failed_ = false;
  bool failure_reported_ = false;
  std::string failure_;                     // why a thread failed, when failed_
  std::optional<std::string> open_failure_; // the presenter's answer: "" opened, else why not
  std::unique_ptr<AudioOutput> audio_output_;
  // --- End of the fields guarded by mutex_ ---

  std::atomic<bool> stopping_{false};  // read by FFmpeg's interrupt callback
  std::atomic<std::uint64_t> frames_presented_{0};
  std::atomic<std::uint64_t> frames_dropped_{0};
  std::atomic<std::uint64_t> frames_late_{0};
  // The shown picture's width (high half) and height; 0 until the first is shown.
  // One word, which every compiler stores without a lock.
  std::atomic<std::uint64_t> shown_size_{0};
  bool window_shown_ = false;  // set by the presenter before the constructor goes on

  std::thread presenter_;
  std::thread reader_;
  std::thread video_decoder_;
  std::thread audio_decoder_;
};

}  // namespace reel
