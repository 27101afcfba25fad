#include "media/media_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "playback/decoder_threads.h"
#include "video/picture_shape.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace reel {
namespace {

using Clock = std::chrono::steady_clock;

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

bool EmptyFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return !error && size == 0;
}

std::string SystemText(int error) { return std::error_code(error, std::generic_category()).message(); }

EngineError CannotOpen(const std::string& name, const std::string& reason, int code = REEL_ERROR_OPEN) {
  return EngineError(code, "cannot open " + Quoted(name) + ": " + reason);
}

// A local name goes to FFmpeg's file protocol and nothing else, whatever it looks
// like; a network name only to the protocols a stream needs (never back to local
// files, which a remote playlist could otherwise name).
constexpr const char* kLocalProtocols = "file";
constexpr const char* kNetworkProtocols = "http,https,tcp,tls,udp,rtp,crypto,hls,httpproxy";

// The names a caller can give with network on; rtsp is a demuxer reached through tcp and udp.
bool IsNetworkScheme(std::string_view scheme) {
  for (std::string_view known : {"http", "https", "tcp", "tls", "rtsp", "rtp", "udp", "hls+http", "hls+https"})
    if (scheme == known) return true;
  return false;
}

// "http" for "http://host/x"; empty when the name has no scheme. One letter before
// the colon is a Windows drive, not a scheme.
std::string_view SchemeOf(std::string_view name) {
  std::size_t length = 0;
  while (length < name.size() && (std::isalnum(static_cast<unsigned char>(name[length])) != 0 || name[length] == '+' ||
                                  name[length] == '-' || name[length] == '.'))
    ++length;
  if (length < 2 || length >= name.size() || name[length] != ':') return {};
  return name.substr(0, length);
}

// The errors of a file that cannot be opened at all; any other failure of a file
// that opened means its content is not something FFmpeg can read.
bool IsAccessError(int error) {
  for (int code : {ENOENT, EACCES, EPERM, EISDIR, ENOTDIR, ENAMETOOLONG, EMFILE, ENFILE})
    if (error == AVERROR(code)) return true;
  return false;
}

const char* KindOf(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::fifo:
      return "a FIFO (named pipe), not a file";
    case std::filesystem::file_type::socket:
      return "a socket, not a file";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "a device, not a file";
    default:
      return "not a regular file";
  }
}

// An FFmpeg built for local files only (the Windows engine's) has no tcp, which
// every network stream goes through.
bool HasNetworkProtocols() {
  void* state = nullptr;
  while (const char* protocol = avio_enum_protocols(&state, 0))
    if (std::string_view(protocol) == "tcp") return true;
  return false;
}

// Demuxers that go on to open other files or streams by the names a file holds:
// playlists, scripts and manifests (ffconcat, HLS, DASH, IMF), a VobSub index and
// its companion, a DVD's tree. FFmpeg opens those through contexts of their own,
// out of reach of the checks a name passes here (a script could name a FIFO, a
// device or itself), so a local file is never read as one of them.
constexpr std::string_view kNamingDemuxers[] = {"concat", "hls", "dash", "imf", "vobsub", "dvdvideo"};

bool IsNamingDemuxer(std::string_view names) {
  // One demuxer may have several names, comma-separated ("mov,mp4,m4a").
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    for (std::string_view naming : kNamingDemuxers)
      if (names.substr(0, comma) == naming) return true;
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
  return false;
}

// Every demuxer of this FFmpeg that reads nothing but the file it is given.
const std::string& LocalFormatWhitelist() {
  static const std::string* const whitelist = [] {
    auto* names = new std::string;
    void* state = nullptr;
    while (const AVInputFormat* demuxer = av_demuxer_iterate(&state)) {
      if (IsNamingDemuxer(demuxer->name)) continue;
      if (!names->empty()) *names += ',';
      *names += demuxer->name;
    }
    return names;
  }();
  return *whitelist;
}

// What a local file that FFmpeg would not open is: a playlist or script when its
// first bytes make FFmpeg take it for one.
bool LooksLikeNamingFile(const std::string& name) {
  constexpr std::size_t kProbeBytes = 4096;
  std::ifstream file(std::filesystem::u8path(name), std::ios::binary);
  std::vector<unsigned char> bytes(kProbeBytes + AVPROBE_PADDING_SIZE, 0);
  file.read(reinterpret_cast<char*>(bytes.data()), kProbeBytes);
  AVProbeData probe{};
  probe.filename = name.c_str();
  probe.buf = bytes.data();
  probe.buf_size = static_cast<int>(file.gcount());
  const AVInputFormat* format = av_probe_input_format(&probe, 1);
  return format != nullptr && IsNamingDemuxer(format->name);
}

// The most files a local file's demuxer may hold open at once, the file itself
// included (an image sequence opens one picture after another).
constexpr int kMaxLocalOpensAtOnce = 4;

// What FFmpeg is to open for a request, after the refusals that need no I/O.
struct Source {
  std::string url;
  bool network = false;
};

// MP4 and QuickTime files index every sample in their header and describe each
// stream there: its size, pixel aspect and frame rate, or its rate and channels,
// and the parameter sets its decoder needs. For such a file FFmpeg's probe would
// only decode the first frames to learn what the decoders tell once opened (the
// picture's and samples' formats), and decoding a keyframe takes tens of
// milliseconds at high bit rates: it is skipped, and the first keyframe is decoded
// once. Anything left untold sends the file through the probe as every other file.
bool HeaderTellsEnough(const AVFormatContext& format) {
  if (format.iformat == nullptr || std::string_view(format.iformat->name).substr(0, 4) != "mov,") return false;
  if (format.duration == AV_NOPTS_VALUE || format.duration <= 0) return false;
  bool playable = false;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& stream = *format.streams[i];
    const AVCodecParameters& parameters = *stream.codecpar;
    if (parameters.codec_type != AVMEDIA_TYPE_VIDEO && parameters.codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;
    if (parameters.codec_id == AV_CODEC_ID_NONE || stream.start_time == AV_NOPTS_VALUE) return false;
    if (parameters.codec_type == AVMEDIA_TYPE_VIDEO &&
        (parameters.width < 1 || parameters.height < 1 || parameters.extradata_size < 1 || stream.avg_frame_rate.num < 1 ||
         stream.avg_frame_rate.den < 1 || stream.sample_aspect_ratio.num < 1 || stream.sample_aspect_ratio.den < 1))
      return false;
    if (parameters.codec_type == AVMEDIA_TYPE_AUDIO && (parameters.sample_rate < 1 || parameters.ch_layout.nb_channels < 1))
      return false;
    playable = true;
  }
  return playable;
}

// The most streams of each kind, video and audio, that are candidates for playing,
// in the file's order; the engine plays one of each.
constexpr int kMaxCandidateStreams = 8;

// FFmpeg's probe opens a decoder for every stream and waits for each to tell its
// formats: a file of 990 tracks took 650 MB before a frame was played. Streams the
// engine will not play (beyond the candidates, of a kind it does not want, or
// neither video nor audio) are set aside first: the demuxer drops their packets,
// and as data of no codec the probe neither decodes them nor waits for them.
void SetAsideUnplayedStreams(AVFormatContext& format, bool want_video, bool want_audio) {
  int videos = 0;
  int audios = 0;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    AVStream& stream = *format.streams[i];
    AVCodecParameters& parameters = *stream.codecpar;
    if (parameters.codec_type == AVMEDIA_TYPE_VIDEO && want_video && videos++ < kMaxCandidateStreams) continue;
    if (parameters.codec_type == AVMEDIA_TYPE_AUDIO && want_audio && audios++ < kMaxCandidateStreams) continue;
    stream.discard = AVDISCARD_ALL;
    parameters.codec_type = AVMEDIA_TYPE_DATA;
    parameters.codec_id = AV_CODEC_ID_NONE;
  }
}

// The earliest start of the played streams, in AV_TIME_BASE units, as the probe
// would have put it in the format's start_time.
std::int64_t EarliestStart(const AVFormatContext& format, std::initializer_list<int> indices) {
  std::int64_t earliest = AV_NOPTS_VALUE;
  for (int index : indices) {
    if (index < 0) continue;
    const AVStream& stream = *format.streams[index];
    if (stream.start_time == AV_NOPTS_VALUE) continue;
    const std::int64_t start = av_rescale_q(stream.start_time, stream.time_base, AV_TIME_BASE_Q);
    if (earliest == AV_NOPTS_VALUE || start < earliest) earliest = start;
  }
  return earliest;
}

const char* KindName(AVMediaType type) { return type == AVMEDIA_TYPE_VIDEO ? "video" : "audio"; }

// The stream of that type that a player would show, a cover picture aside; -1 when none.
int FirstStreamOf(const AVFormatContext& format, AVMediaType type) {
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& stream = *format.streams[i];
    if (stream.codecpar->codec_type == type && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

// "msmpeg4v3 video", or for a codec FFmpeg does not know, the tag the file gives it.
std::string CodecOf(const AVStream& stream) {
  const AVCodecParameters& parameters = *stream.codecpar;
  if (parameters.codec_id != AV_CODEC_ID_NONE)
    return std::string(avcodec_get_name(parameters.codec_id)) + " " + KindName(parameters.codec_type);
  char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
  av_fourcc_make_string(tag, parameters.codec_tag);
  return std::string(KindName(parameters.codec_type)) + " of an unknown codec (tag " + Quoted(tag) + ")";
}

// Matroska's segment and MP4's movie run from the file's zero, and the duration their
// headers give may too (FFmpeg 5.1 gives it so, 7.1 no longer for MP4): a file whose
// timestamps begin at 10 s then lasts 10 s longer by its header than it plays. Where
// the streams tell their own ends (MP4's do), those count; a duration beyond the
// start counts from zero. Other containers' durations (MPEG-TS's, from its first and
// last timestamps; Ogg's, less its first granule) count from the start.
bool MaySpanFromZero(const AVFormatContext& format) {
  if (format.iformat == nullptr) return false;
  const std::string_view name(format.iformat->name);
  return name.substr(0, 8) == "matroska" || name.substr(0, 4) == "mov,";
}

// The latest end of the played streams that tell their duration, in AV_TIME_BASE
// units; AV_NOPTS_VALUE when none does.
std::int64_t LatestEnd(const AVFormatContext& format, std::initializer_list<int> indices) {
  std::int64_t latest = AV_NOPTS_VALUE;
  for (int index : indices) {
    if (index < 0) continue;
    const AVStream& stream = *format.streams[index];
    if (stream.start_time == AV_NOPTS_VALUE || stream.duration == AV_NOPTS_VALUE || stream.duration <= 0) continue;
    const std::int64_t start = av_rescale_q(stream.start_time, stream.time_base, AV_TIME_BASE_Q);
    const std::int64_t duration = av_rescale_q(stream.duration, stream.time_base, AV_TIME_BASE_Q);
    // Both were read from the file: beyond the engine's limits they tell nothing.
    if (std::abs(start) > kMaxLengthMs * 1000 || duration > kMaxLengthMs * 1000) continue;
    if (latest == AV_NOPTS_VALUE || start + duration > latest) latest = start + duration;
  }
  return latest;
}

Source Resolve(const OpenRequest& request) {
  const std::string& name = request.file_name;
  const std::string_view scheme = SchemeOf(name);
  const bool network_name = IsNetworkScheme(scheme);
  if (network_name && request.network) {
    if (!HasNetworkProtocols())
      throw CannotOpen(name, "network streams are not available: this engine's FFmpeg has no network protocols");
    return Source{name, true};
  }

  const std::filesystem::path path = std::filesystem::u8path(name);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // A name that is also a local file's plays that file, whatever it looks like.
  if (!scheme.empty() && !std::filesystem::exists(status)) {
    if (network_name)
      throw CannotOpen(name, "a network stream, and network streams are off (option network=on)");
    if (const char* protocol = avio_find_protocol_name(name.c_str()); protocol != nullptr && std::string_view(protocol) != "file")
      throw CannotOpen(name, std::string("the ") + protocol + " protocol is not allowed; local files and network streams are");
  }
  if (std::filesystem::is_directory(status)) throw CannotOpen(name, SystemText(EISDIR));
  // Opening a FIFO waits for a writer inside the system call, where no interrupt reaches.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw CannotOpen(name, KindOf(status.type()));
  return Source{"file:" + name, false};
}

}  // namespace

void Cancellation::Cancel(int code, const std::string& reason) {
  std::lock_guard lock(mutex_);
  if (cancelled_.load(std::memory_order_relaxed)) return;
  code_ = code;
  reason_ = reason;
  cancelled_.store(true, std::memory_order_release);
}

EngineError Cancellation::Error(const std::string& file_name) const {
  std::lock_guard lock(mutex_);
  return CannotOpen(file_name, reason_, code_);
}

// FFmpeg's callbacks for one file. The interrupt callback gives up when the caller
// cancels, and while opening also once the time for it has passed; it is called on
// every blocking step, from the opening thread and later from the reader, as the
// io callbacks of a local file are.
struct MediaFile::Interrupter {
  std::shared_ptr<const Cancellation> cancellation;
  std::atomic<Clock::rep> deadline{Clock::time_point::max().time_since_epoch().count()};
  std::atomic<bool> expired{false};
  std::atomic<int> files_open{0};  // through OpenLocal

  static int Check(void* opaque) {
    auto* self = static_cast<Interrupter*>(opaque);
    if (self->cancellation && self->cancellation->cancelled()) return 1;
    if (Clock::now().time_since_epoch().count() >= self->deadline.load(std::memory_order_relaxed)) {
      self->expired.store(true);
      return 1;
    }
    return 0;
  }

  // FFmpeg's io_open for a local file and for every file its demuxer opens after
  // it (the pictures of an image sequence): each is held to the rules of the
  // first, a regular file through the file protocol, and only a few are open at
  // once. A FIFO would block the open in the system call, out of the callback's
  // reach; a device would never end.
  static int OpenLocal(AVFormatContext* format, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    auto* self = static_cast<Interrupter*>(format->opaque);
    const char* protocol = avio_find_protocol_name(url);
    if ((flags & AVIO_FLAG_WRITE) != 0 || protocol == nullptr || std::string_view(protocol) != "file") return AVERROR(EPERM);
    std::string_view path = url;
    if (path.starts_with("file:")) path.remove_prefix(5);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::u8path(path), error);
    if (!std::filesystem::exists(status)) return AVERROR(ENOENT);
    if (!std::filesystem::is_regular_file(status)) return AVERROR(EPERM);
    // A demuxer's own inner context that took this callback without the opaque
    // is held to the same rules, without the count.
    if (self != nullptr && self->files_open.load() >= kMaxLocalOpensAtOnce) return AVERROR(EMFILE);
    AVDictionary* own_options = nullptr;
    AVDictionary** used_options = options != nullptr ? options : &own_options;
    av_dict_set(used_options, "protocol_whitelist", format->protocol_whitelist, 0);
    const int result = avio_open2(pb, url, flags, &format->interrupt_callback, used_options);
    av_dict_free(&own_options);
    if (result >= 0 && self != nullptr) self->files_open.fetch_add(1);
    return result;
  }

  // The file itself is closed by avformat_close_input, not here: it stays counted.
  static int CloseLocal(AVFormatContext* format, AVIOContext* pb) {
    if (auto* self = static_cast<Interrupter*>(format->opaque); self != nullptr) self->files_open.fetch_sub(1);
    return avio_close(pb);
  }
};

MediaFile::MediaFile(const OpenRequest& request)
    : file_name_(request.file_name), interrupter_(std::make_unique<Interrupter>()) {
  interrupter_->cancellation = request.cancellation;
  Open(request);
}

MediaFile::MediaFile(MediaFile&&) noexcept = default;
MediaFile::~MediaFile() = default;

void MediaFile::Refuse(const std::string& reason) const {
  throw EngineError(REEL_ERROR_NOT_MEDIA, "cannot play " + Quoted(file_name_) + ": " + reason);
}

void MediaFile::Open(const OpenRequest& request) {
  LimitFfmpegAllocations();
  const Source source = Resolve(request);
  const auto timeout_us = std::chrono::duration_cast<std::chrono::microseconds>(request.timeout).count();
  interrupter_->deadline.store((Clock::now() + request.timeout).time_since_epoch().count());
  // Gives the reason an interrupted or failed step of the open is reported with.
  const auto failure = [&](int error, bool opened) {
    if (request.cancellation && request.cancellation->cancelled()) return request.cancellation->Error(file_name_);
    if (interrupter_->expired.load() || error == AVERROR(ETIMEDOUT))
      return CannotOpen(file_name_, "no answer within " + std::to_string(request.timeout.count()) + " ms");
    if (source.network ? error != AVERROR_INVALIDDATA && !opened : IsAccessError(error))
      return CannotOpen(file_name_, AvErrorText(error));
    if (!source.network && !opened && LooksLikeNamingFile(file_name_))
      return EngineError(REEL_ERROR_NOT_MEDIA, "cannot play " + Quoted(file_name_) +
                                                   ": a playlist or script naming other files, which the engine does not open");
    if (!source.network && EmptyFile(std::filesystem::u8path(file_name_)))
      return EngineError(REEL_ERROR_NOT_MEDIA, "cannot play " + Quoted(file_name_) + ": the file is empty");
    return EngineError(REEL_ERROR_NOT_MEDIA, "cannot play " + Quoted(file_name_) + ": " +
                                                 (opened ? AvErrorText(error) : "not a media file, or a damaged one"));
  };

  // The callback is in place before FFmpeg touches the name.
  AVFormatContext* opening = avformat_alloc_context();
  if (opening == nullptr) throw std::bad_alloc();
  opening->interrupt_callback = AVIOInterruptCB{&Interrupter::Check, interrupter_.get()};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", source.network ? kNetworkProtocols : kLocalProtocols, 0);
  if (!source.network) {
    av_dict_set(&options, "format_whitelist", LocalFormatWhitelist().c_str(), 0);
    opening->opaque = interrupter_.get();
    opening->io_open = &Interrupter::OpenLocal;
    opening->io_close2 = &Interrupter::CloseLocal;
  }
  // A stream that stalls after it opened ends instead of holding the reader.
  if (source.network) av_dict_set(&options, "rw_timeout", std::to_string(timeout_us).c_str(), 0);
  const int open_error = avformat_open_input(&opening, source.url.c_str(), nullptr, &options);  // frees opening on failure
  av_dict_free(&options);
  if (open_error < 0) throw failure(open_error, false);
  format_.reset(opening);

  // Sizes the header claims are checked before FFmpeg decodes a first frame of that size.
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVCodecParameters& parameters = *format_->streams[i]->codecpar;
    if (parameters.codec_type == AVMEDIA_TYPE_VIDEO && (parameters.width > kMaxPictureSide || parameters.height > kMaxPictureSide))
      Refuse("its video claims " + std::to_string(parameters.width) + "x" + std::to_string(parameters.height) +
             " pixels, beyond " + std::to_string(kMaxPictureSide) + "x" + std::to_string(kMaxPictureSide));
  }
  SetAsideUnplayedStreams(*format_, request.want_video, request.want_audio);
  // Interrupted, the probe may still succeed, on what it read until then.
  const auto give_up_if_interrupted = [&] {
    if (interrupter_->expired.load() || (request.cancellation && request.cancellation->cancelled()))
      throw failure(AVERROR_EXIT, true);
  };
  const auto probe = [&] {
    const int info_error = FindStreamInfo();
    if (info_error < 0) throw failure(info_error, true);
  };
  bool probed = source.network || !HeaderTellsEnough(*format_);
  if (probed) probe();
  give_up_if_interrupted();

  const auto choose = [&] {
    if (request.want_video) video_index_ = ChooseStream(AVMEDIA_TYPE_VIDEO, video_decoder_, info_.unplayable_video);
    if (request.want_audio) audio_index_ = ChooseStream(AVMEDIA_TYPE_AUDIO, audio_decoder_, info_.unplayable_audio);
  };
  choose();
  // Without the probe, a stream whose decoder does not tell its sample format once
  // opened, or that no decoder took, gets the probe after all.
  const bool untold = audio_index_ >= 0 && audio_stream()->codecpar->format < 0;
  if (!probed && (untold || (request.want_video && video_index_ < 0) || (request.want_audio && audio_index_ < 0))) {
    video_decoder_.reset();
    audio_decoder_.reset();
    video_index_ = audio_index_ = -1;
    probed = true;
    probe();
    give_up_if_interrupted();
    choose();
  }
  interrupter_->deadline.store(Clock::time_point::max().time_since_epoch().count());
  if (video_index_ < 0 && audio_index_ < 0) {
    std::string reasons = info_.unplayable_video;
    if (!info_.unplayable_audio.empty()) reasons += (reasons.empty() ? "" : "; ") + info_.unplayable_audio;
    if (!reasons.empty()) Refuse(reasons);
    Refuse(request.want_video && request.want_audio ? "it holds no audio or video to decode" : "nothing is left to play");
  }

  info_.has_video = video_index_ >= 0;
  info_.has_audio = audio_index_ >= 0;
  if (info_.has_video) {
    const AVCodecParameters& video = *video_stream()->codecpar;
    const AVRational aspect = av_guess_sample_aspect_ratio(format_.get(), video_stream(), nullptr);
    info_.orientation = StreamOrientation(*video_stream());
    const PictureSize shown = DisplaySize(video.width, video.height, aspect, info_.orientation);
    info_.display_width = shown.width;
    info_.display_height = shown.height;
  }
  const std::int64_t max_us = kMaxLengthMs * 1000;
  // The media starts where its first played sample does: a stream that is not played
  // (data, subtitles) may start anywhere.
  std::int64_t start_time = EarliestStart(*format_, {video_index_, audio_index_});
  if (start_time == AV_NOPTS_VALUE && probed) start_time = format_->start_time;
  if (start_time != AV_NOPTS_VALUE) {
    if (start_time > max_us || start_time < -max_us)
      Refuse("it claims to start at " + std::to_string(av_rescale(start_time, 1000, AV_TIME_BASE)) + " ms, beyond " +
             std::to_string(kMaxLengthMs) + " ms");
    info_.start_seconds = static_cast<double>(start_time) / AV_TIME_BASE;
  }
  if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    if (format_->duration > max_us)
      Refuse("it claims to last " + std::to_string(av_rescale(format_->duration, 1000, AV_TIME_BASE)) + " ms, beyond " +
             std::to_string(kMaxLengthMs) + " ms");
    // The length counts from the start, as the time does. A start before zero is a
    // codec's delay (samples that are not heard), which the duration leaves out.
    std::int64_t length = format_->duration;
    if (start_time != AV_NOPTS_VALUE && start_time > 0 && MaySpanFromZero(*format_)) {
      const std::int64_t end = LatestEnd(*format_, {video_index_, audio_index_});
      if (end != AV_NOPTS_VALUE && end > start_time) {
        length = end - start_time;
      } else if (format_->duration > start_time) {
        length = format_->duration - start_time;
      }
    }
    if (length > 0) info_.length_ms = av_rescale(length, 1000, AV_TIME_BASE);
  }
}

// The probe decodes the first frame of each stream only to learn what the headers
// leave open (a picture's pixel format, for one); the picture itself is thrown away,
// so its deblocking is skipped: it is a good part of decoding a keyframe and decides
// nothing the probe reports.
int MediaFile::FindStreamInfo() {
  std::vector<AVDictionary*> options(format_->nb_streams, nullptr);
  for (AVDictionary*& stream_options : options) {
    av_dict_set(&stream_options, "threads", "1", 0);
    av_dict_set(&stream_options, "skip_loop_filter", "all", 0);
  }
  const int error = avformat_find_stream_info(format_.get(), options.empty() ? nullptr : options.data());
  for (AVDictionary*& stream_options : options) av_dict_free(&stream_options);
  return error;
}

int MediaFile::ChooseStream(AVMediaType type, CodecContextPtr& decoder, std::string& unplayable) {
  unplayable.clear();
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format_.get(), type, -1, -1, &codec, 0);
  if (index < 0 || codec == nullptr) {
    // FFmpeg picks among the streams it has a decoder for, and among audio streams
    // those that say their rate and channels.
    if (const int left_out = FirstStreamOf(*format_, type); left_out >= 0) {
      const AVStream& stream = *format_->streams[left_out];
      unplayable = avcodec_find_decoder(stream.codecpar->codec_id) == nullptr
                       ? "no decoder for " + CodecOf(stream)
                       : "its " + CodecOf(stream) + " does not tell its rate and channels";
    }
    return -1;
  }
  AVStream* stream = format_->streams[index];
  // A cover picture in an audio file is no video to play.
  if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) return -1;
  const AVCodecParameters& parameters = *stream->codecpar;
  if (type == AVMEDIA_TYPE_VIDEO &&
      (parameters.width < 1 || parameters.height < 1 || parameters.width > kMaxPictureSide || parameters.height > kMaxPictureSide))
    Refuse("its video is " + std::to_string(parameters.width) + "x" + std::to_string(parameters.height) +
           " pixels; the engine plays 1x1 to " + std::to_string(kMaxPictureSide) + "x" + std::to_string(kMaxPictureSide));
  if (type == AVMEDIA_TYPE_AUDIO && (parameters.sample_rate < 1 || parameters.sample_rate > kMaxSampleRate))
    Refuse("its audio claims " + std::to_string(parameters.sample_rate) + " samples a second; the engine plays 1 to " +
           std::to_string(kMaxSampleRate));
  if (type == AVMEDIA_TYPE_AUDIO && (parameters.ch_layout.nb_channels < 1 || parameters.ch_layout.nb_channels > kMaxChannels))
    Refuse("its audio claims " + std::to_string(parameters.ch_layout.nb_channels) + " channels; the engine plays 1 to " +
           std::to_string(kMaxChannels));
  const auto cannot_open = [&](int error) {
    unplayable = "cannot open the decoder for " + CodecOf(*stream) + ": " + AvErrorText(error);
    return -1;
  };
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) throw std::bad_alloc();
  if (const int error = avcodec_parameters_to_context(context.get(), &parameters); error < 0) return cannot_open(error);
  context->pkt_timebase = stream->time_base;
  if (type == AVMEDIA_TYPE_VIDEO) {
    const AVRational rate = av_guess_frame_rate(format_.get(), stream, nullptr);
    // av_cpu_count honours the process's affinity mask, so a run pinned to two cores gets two.
    context->thread_count = DecoderThreads(DemandOf(parameters, rate, format_->bit_rate), av_cpu_count());
  } else {
    context->thread_count = 1;
  }
  if (const int error = avcodec_open2(context.get(), codec, nullptr); error < 0) return cannot_open(error);
  // Without the probe the samples' format is what the opened decoder says it gives.
  if (type == AVMEDIA_TYPE_AUDIO && stream->codecpar->format < 0) stream->codecpar->format = context->sample_fmt;
  decoder = std::move(context);
  return index;
}

}  // namespace reel
