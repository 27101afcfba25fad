#include "playback/first_picture.h"

#include <chrono>
#include <new>
#include <utility>

#include "playback/engine_thread.h"

namespace reel {
namespace {

CodecContextPtr OpenOneThreadDecoder(const AVCodec* codec, const AVCodecParameters& parameters, AVRational time_base) {
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), &parameters) < 0) return nullptr;
  decoder->pkt_timebase = time_base;
  decoder->thread_count = 1;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return decoder;
}

}  // namespace

bool FirstPicture::Worthwhile(const AVCodecContext& stream_decoder, const AVPacket& first) {
  if ((first.flags & AV_PKT_FLAG_KEY) == 0 || stream_decoder.codec == nullptr) return false;
  const bool frame_threads = (stream_decoder.active_thread_type & FF_THREAD_FRAME) != 0 && stream_decoder.thread_count > 1;
  return frame_threads || stream_decoder.has_b_frames > 0;
}

FirstPicture::FirstPicture(const AVCodecContext& stream_decoder, const AVPacket& first, Show show)
    : show_(std::move(show)) {
  CodecParametersPtr parameters(avcodec_parameters_alloc());
  PacketPtr packet = NewPacket();
  // The one-shot's own copy of the bytes: the two decoders never share a buffer
  // whose last reference either of them may let go.
  if (!parameters || avcodec_parameters_from_context(parameters.get(), &stream_decoder) < 0 ||
      av_packet_ref(packet.get(), &first) < 0 || av_packet_make_writable(packet.get()) < 0)
    throw std::bad_alloc();
  thread_ = std::thread(&FirstPicture::Decode, this, std::move(parameters), stream_decoder.codec,
                        stream_decoder.pkt_timebase, std::move(packet));
}

FirstPicture::~FirstPicture() {
  if (thread_.joinable()) thread_.join();
}

std::optional<double> FirstPicture::Wait() {
  if (!thread_.joinable()) return std::nullopt;
  thread_.join();
  return std::exchange(shown_, std::nullopt);
}

// Runs on the one-shot's own thread: nothing may leave it.
void FirstPicture::Decode(CodecParametersPtr parameters, const AVCodec* codec, AVRational time_base, PacketPtr first) {
  const auto decode = [&] {
    CodecContextPtr decoder = OpenOneThreadDecoder(codec, *parameters, time_base);
    parameters.reset();
    if (!decoder) return;
    FramePtr picture = NewFrame();
    // The end right after the keyframe: the decoder gives out what it holds at once.
    const auto decode_keyframe = [&] {
      return avcodec_send_packet(decoder.get(), first.get()) >= 0 && avcodec_send_packet(decoder.get(), nullptr) >= 0 &&
             avcodec_receive_frame(decoder.get(), picture.get()) >= 0;
    };
    if (!decode_keyframe()) return;
    shown_ = show_(std::move(picture));
    if (!shown_) return;
    // Timed a second time: the first time also touched the decoder's memory for the
    // first time, which the stream's decoder pays once, not for every frame.
    avcodec_flush_buffers(decoder.get());
    picture = NewFrame();
    const auto start = std::chrono::steady_clock::now();
    if (decode_keyframe()) decode_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Out of memory before the picture was handed to show_: none is shown (shown_ is
  // unset), and the stream's decoder shows it. After, it is shown already, and
  // shown_ must stay, or the stream's decoder would show it again.
  RunContained(kThreadName, decode, [](const std::string&) {});
}

}  // namespace reel
