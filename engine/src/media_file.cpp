/*
 * Opens a local media file with FFmpeg and leaves it ready to decode. The constructor opens the
 * container, probes its streams, lets ChooseStream pick and open a decoder for each wanted type,
 * and then fills info_ from the chosen streams. One playable stream is enough; with none, it
 * throws. Sizes and times come from the container and codec parameters, before a frame is decoded
 * here.
 */
#include "media_file.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "engine_error.h"

namespace reel {
namespace {

// Up to 1080p one decoding thread keeps well ahead of real time; more threads only
// add a frame of delay and of memory each. Larger pictures get a few.
int DecoderThreads(const AVCodecParameters& parameters) {
  // The area is compared, so upright 1080x1920 also stays on one thread. 1088 is 1080 rounded up
  // to whole 16-line blocks.
  if (parameters.codec_type != AVMEDIA_TYPE_VIDEO || parameters.width * parameters.height <= 1920 * 1088) return 1;
  // hardware_concurrency may return 0 when unknown; the lower bound turns that into 1, since
  // FFmpeg reads 0 as a choice of its own.
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

// The video stream's display matrix, as the container gives it.
Orientation StreamOrientation(const AVStream& stream) {
#if LIBAVFORMAT_VERSION_MAJOR >= 61
  const AVPacketSideData* matrix = av_packet_side_data_get(stream.codecpar->coded_side_data,
                                                           stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
  return matrix == nullptr ? Orientation{} : OrientationFromDisplayMatrix(matrix->data, matrix->size);
#else
  std::size_t size = 0;
  const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  return OrientationFromDisplayMatrix(matrix, size);
#endif
}

// Any error in asking the size counts as not empty, so this never replaces the open's own failure.
bool EmptyFile(const std::string& file_name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(std::filesystem::u8path(file_name), error);
  return !error && size == 0;
}

}  // namespace

MediaFile::MediaFile(const std::string& file_name, bool want_video, bool want_audio) : file_name_(file_name) {
  AVFormatContext* opened = nullptr;
  // On failure FFmpeg frees the context itself, so format_ takes ownership only after the check.
  const int open_error = avformat_open_input(&opened, file_name.c_str(), nullptr, nullptr);
  if (open_error < 0) {
    if (open_error == AVERROR_INVALIDDATA || open_error == AVERROR_EOF) {
      throw EngineError(REEL_ERROR_NOT_MEDIA, "cannot play " + Quoted(file_name) + ": " +
                                                  (EmptyFile(file_name) ? "the file is empty" : "not a media file, or a damaged one"));
    }
    throw EngineError(REEL_ERROR_OPEN, "cannot open " + Quoted(file_name) + ": " + AvErrorText(open_error));
  }
  format_.reset(opened);
  const int info_error = avformat_find_stream_info(format_.get(), nullptr);
  if (info_error < 0)
    throw EngineError(REEL_ERROR_NOT_MEDIA, "cannot play " + Quoted(file_name) + ": " + AvErrorText(info_error));

  if (want_video) video_index_ = ChooseStream(AVMEDIA_TYPE_VIDEO, video_decoder_);
  if (want_audio) audio_index_ = ChooseStream(AVMEDIA_TYPE_AUDIO, audio_decoder_);
  if (video_index_ < 0 && audio_index_ < 0) {
    throw EngineError(REEL_ERROR_NOT_MEDIA, "cannot play " + Quoted(file_name) + ": " +
                                                (want_video && want_audio ? "it holds no audio or video to decode"
                                                                          : "nothing is left to play"));
  }

  info_.has_video = video_index_ >= 0;
  info_.has_audio = audio_index_ >= 0;
  if (info_.has_video) {
    const AVCodecParameters& video = *video_stream()->codecpar;
    const AVRational aspect = av_guess_sample_aspect_ratio(format_.get(), video_stream(), nullptr);
    // An unknown aspect has a zero numerator and keeps the coded width. For 720x576 at 64:45 the
    // width becomes 1024.
    info_.display_width =
        aspect.num > 0 && aspect.den > 0 ? static_cast<int>(av_rescale(video.width, aspect.num, aspect.den)) : video.width;
    info_.display_height = video.height;
    info_.orientation = StreamOrientation(*video_stream());
    // Swapped only after scaling, because the aspect ratio applies to the picture as coded.
    if (info_.orientation.Sideways()) std::swap(info_.display_width, info_.display_height);
  }
  if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
    info_.length_ms = av_rescale(format_->duration, 1000, AV_TIME_BASE);
  if (format_->start_time != AV_NOPTS_VALUE) info_.start_seconds = static_cast<double>(format_->start_time) / AV_TIME_BASE;
}

// Writes decoder only on success; apart from failed allocation, each failure gives -1, so the
// other stream can still play.
int MediaFile::ChooseStream(AVMediaType type, CodecContextPtr& decoder) {
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format_.get(), type, -1, -1, &codec, 0);
  if (index < 0 || codec == nullptr) return -1;
  AVStream* stream = format_->streams[index];
  // A cover picture in an audio file is no video to play.
  if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) return -1;
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) throw std::bad_alloc();
  if (avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return -1;
  // The copied parameters carry no time base, and both this and the thread count must be set
  // before avcodec_open2.
  context->pkt_timebase = stream->time_base;
  context->thread_count = DecoderThreads(*stream->codecpar);
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return -1;
  decoder = std::move(context);
  return index;
}

}  // namespace reel
