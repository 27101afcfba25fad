// An opened media file: its container, the streams chosen for playback and what
// the caller can ask about them (display size, length).
#pragma once

#include <cstdint>
#include <string>

#include "ffmpeg.h"
#include "orientation.h"

namespace reel {

struct MediaInfo {
  bool has_video = false;
  bool has_audio = false;
  int display_width = 0;   // coded width scaled by the sample aspect ratio, then
  int display_height = 0;  // both turned as the orientation says
  Orientation orientation;  // from the video stream's display matrix
  std::int64_t length_ms = 0;  // 0 when the container does not tell
  double start_seconds = 0;    // media time of the first sample
};

class MediaFile {
 public:
  // Throws EngineError: REEL_ERROR_OPEN when the file cannot be read,
  // REEL_ERROR_NOT_MEDIA when it holds nothing the engine can decode.
  MediaFile(const std::string& file_name, bool want_video, bool want_audio);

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
  int ChooseStream(AVMediaType type, CodecContextPtr& decoder);

  std::string file_name_;
  FormatContextPtr format_;
  int video_index_ = -1;
  int audio_index_ = -1;
  CodecContextPtr video_decoder_;
  CodecContextPtr audio_decoder_;
  MediaInfo info_;
};

}  // namespace reel
