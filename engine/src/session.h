// One playback of one item: the opened file, the engine's threads that read,
// decode and present it, its clock and its outputs. Made by play, ended by stop (or
// by the end of the media, or by the viewer closing the window); what it tells
// about the media stays readable afterwards.
//
// Threads: the reader feeds one packet queue per stream; a decoder per stream turns
// packets into frames (video) or samples (audio); the audio output plays the samples
// and anchors the clock; the presenter shows each frame when the clock reaches it,
// owns the window and notices the end.
//
// The start: the audio output starts playing once the first picture is decoded and
// some sound is buffered, and it starts the clock when that sound is really heard;
// the first picture is shown then. Without sound the session starts the clock
// itself once the first picture is decoded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio_buffer.h"
#include "audio_gain.h"
#include "audio_output.h"
#include "bounded_queue.h"
#include "clock.h"
#include "media_file.h"
#include "options.h"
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

  const std::string& file_name() const { return file_name_; }
  const MediaInfo& info() const { return info_; }
  std::int64_t TimeMs() const;
  double Position() const;

  // Video only (callers check info().has_video).
  void SetFullscreen(bool on) { port_->Set(on); }
  void ToggleFullscreen() { port_->Toggle(); }
  bool Fullscreen() const { return port_->Get(); }

  // What the video output has shown and skipped so far.
  std::uint64_t frames_presented() const { return frames_presented_.load(); }
  std::uint64_t frames_dropped() const { return frames_dropped_.load(); }
  bool window_shown() const { return window_shown_; }

 private:
  struct TimedFrame {
    FramePtr frame;
    double media_time;
    double duration;
  };

  // What the audio decoder buffers before the device starts, so that its first
  // blocks are whole.
  static constexpr double kAudioStartSeconds = 0.1;

  void StartAudio(const EngineOptions& engine);
  void StartClockWhenReady();
  void MarkReady(bool Session::*what);
  void StartPresenter(const EngineOptions& engine, const std::string& title);
  void ReadPackets();
  void DecodeVideo(CodecContextPtr decoder);
  void DecodeAudio(CodecContextPtr decoder);
  void Present(OutputChoice choice, std::string title, std::promise<std::string>* ready);
  void Wake();
  void OnAudioDrained();
  void Release();

  const std::string file_name_;
  std::shared_ptr<const AudioControls> controls_;
  MediaFile media_;
  const MediaInfo info_;
  Clock clock_;

  BoundedQueue<PacketPtr> video_packets_{64};
  BoundedQueue<PacketPtr> audio_packets_{128};
  BoundedQueue<TimedFrame> frames_{4};
  std::unique_ptr<AudioBuffer> audio_buffer_;
  std::shared_ptr<FullscreenPort> port_;

  // Held while the audio output is started or taken away, so neither happens in the
  // middle of the other; taken before mutex_, never inside it.
  std::mutex output_mutex_;
  mutable std::mutex mutex_;  // guards the state below and audio_output_ (written under both)
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;  // counts Wake calls, so no wake-up is missed
  bool stop_ = false;
  bool paused_ = false;
  bool ended_ = false;
  bool video_done_ = false;
  bool audio_done_ = false;
  bool picture_ready_ = false;  // the first frame is decoded, or there is none
  bool sound_ready_ = false;    // enough samples to start with are buffered, or all there are
  std::unique_ptr<AudioOutput> audio_output_;

  std::atomic<bool> stopping_{false};  // read by FFmpeg's interrupt callback
  std::atomic<std::uint64_t> frames_presented_{0};
  std::atomic<std::uint64_t> frames_dropped_{0};
  bool window_shown_ = false;  // set before play returns

  std::thread presenter_;
  std::thread reader_;
  std::thread video_decoder_;
  std::thread audio_decoder_;
};

}  // namespace reel
