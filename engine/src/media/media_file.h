// An opened media file: its container, the streams chosen for playback and what
// the caller can ask about them (display size, length).
//
// Opening is the one step that can wait on the outside world (a slow disk, a
// server that never answers), so it runs outside every lock of the instance and
// can be given up from another thread: FFmpeg asks an interrupt callback, set before
// the first byte is read, whether to go on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "api/engine_error.h"
#include "media/ffmpeg.h"
#include "video/orientation.h"

namespace reel {

// What the engine accepts from a file's header (reel.h); beyond these it is not media.
constexpr int kMaxPictureSide = REEL_MAX_PICTURE_SIDE;
constexpr std::int64_t kMaxLengthMs = REEL_MAX_LENGTH_MS;
constexpr int kMaxSampleRate = REEL_MAX_SAMPLE_RATE;
constexpr int kMaxChannels = REEL_MAX_CHANNELS;

// Lets another thread give up an open in progress, and later the reads of the file
// it opened. The first Cancel decides what the open reports.
class Cancellation {
 public:
  void Cancel(int code, const std::string& reason);
  bool cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
  // "cannot open 'name': reason", with the code given to the first Cancel.
  EngineError Error(const std::string& file_name) const;

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;  // guards code_ and reason_
  int code_ = 0;
  std::string reason_;
};

struct OpenRequest {
  std::string file_name;  // UTF-8: a local file's name; with network, also a stream's URL
  bool want_video = true;
  bool want_audio = true;
  bool network = false;  // http, https, hls, tcp, tls, rtsp, rtp and udp names are opened
  std::chrono::milliseconds timeout{10000};  // for opening, and for each network read
  std::shared_ptr<const Cancellation> cancellation;  // may be null
};

struct MediaInfo {
  bool has_video = false;
  bool has_audio = false;
  int display_width = 0;   // coded width scaled by the sample aspect ratio, then
  int display_height = 0;  // both turned as the orientation says
  Orientation orientation;  // from the video stream's display matrix
  std::int64_t length_ms = 0;  // from start_seconds on; 0 when the container does not tell
  double start_seconds = 0;    // media time of the first played sample, where the time counts from
  // Why the file's video or audio is not played though it holds some ("no decoder
  // for msmpeg4v3 video"); empty when it is played or there is none.
  std::string unplayable_video;
  std::string unplayable_audio;
};

class MediaFile {
 public:
  // Throws EngineError: REEL_ERROR_OPEN when the file cannot be opened or read (or
  // the name is not allowed, or the open was cancelled or timed out),
  // REEL_ERROR_NOT_MEDIA when it holds nothing the engine can decode or claims
  // sizes beyond the limits above.
  explicit MediaFile(const OpenRequest& request);
  MediaFile(MediaFile&&) noexcept;
  MediaFile& operator=(MediaFile&&) = delete;
  ~MediaFile();

  AVFormatContext* format() const { return format_.get(); }
  int video_index() const { return video_index_; }  // -1 when none
  int audio_index() const { return audio_index_; }
  AVStream* video_stream() const { return video_index_ < 0 ? nullptr : format_->streams[video_index_]; }
  AVStream* audio_stream() const { return audio_index_ < 0 ? nullptr : format_->streams[audio_index_]; }
  // Opened decoders; null for a stream that is not played. Owned by the caller.
  CodecContextPtr TakeVideoDecoder() { return std::move(video_decoder_); }
  CodecContextPtr TakeAudioDecoder() { return std::move(audio_decoder_); }
  const MediaInfo& info() const { return info_; }

 private:
  struct Interrupter;

  void Open(const OpenRequest& request);
  int FindStreamInfo();
  // The index of the stream of that type to play, with its opened decoder; -1 when
  // there is none, and then why in unplayable when the file holds one all the same.
  int ChooseStream(AVMediaType type, CodecContextPtr& decoder, std::string& unplayable);
  [[noreturn]] void Refuse(const std::string& reason) const;

  std::string file_name_;
  // Declared before format_, which FFmpeg's reads still use until it is closed.
  std::unique_ptr<Interrupter> interrupter_;
  FormatContextPtr format_;
  int video_index_ = -1;
  int audio_index_ = -1;
  CodecContextPtr video_decoder_;
  CodecContextPtr audio_decoder_;
  MediaInfo info_;
};

}  // namespace reel
