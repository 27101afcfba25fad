// A video stream's first picture, sooner. A decoder that reorders (B-frames) gives
// out its first picture only once the frames it holds back are decoded too, and one
// with frame threads only once its threads' delay has filled: several frames'
// decoding after the keyframe. A decoder of one thread of its own, given the keyframe
// alone and drained after it, gives that picture out as soon as the keyframe is
// decoded. It runs on a thread of its own beside the stream's decoder, which is given
// the same keyframe and goes on from it; the stream's decoder leaves out its own copy
// of that picture (and anything it gives out before it), so each picture is shown once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "media/ffmpeg.h"

namespace reel {

class FirstPicture {
 public:
  // Its thread's name for the engine's thread hook (engine_thread.h).
  static constexpr const char* kThreadName = "first picture";

  // Takes the picture to show, on the one-shot's thread; returns the media time it is
  // shown at, or nullopt when it is not shown (a picture that is not whole, a session
  // that stopped). Must not throw.
  using Show = std::function<std::optional<double>(FramePtr picture)>;

  // Whether a one-shot decoder brings the first picture sooner than the stream's own
  // decoder, which is open and about to be given first as its first packet.
  static bool Worthwhile(const AVCodecContext& stream_decoder, const AVPacket& first);

  // Starts decoding first (the stream's decoder keeps its own reference) with a decoder
  // of one thread, opened for what stream_decoder decodes. Throws std::bad_alloc or
  // std::system_error when it cannot start; a decoder that does not open shows nothing.
  FirstPicture(const AVCodecContext& stream_decoder, const AVPacket& first, Show show);
  ~FirstPicture();  // waits for the one-shot's end
  FirstPicture(const FirstPicture&) = delete;
  FirstPicture& operator=(const FirstPicture&) = delete;

  // Waits for the one-shot's end: the media time its picture was shown at, nullopt
  // when it showed none. Once; later calls return nullopt.
  std::optional<double> Wait();
  // Seconds the one thread took for the keyframe, from the packet to the picture,
  // decoding it once more after it was shown (its memory touched once already); 0
  // when no picture came. Valid after Wait.
  double decode_seconds() const { return decode_seconds_; }

 private:
  void Decode(CodecParametersPtr parameters, const AVCodec* codec, AVRational time_base, PacketPtr first);

  Show show_;
  std::optional<double> shown_;
  double decode_seconds_ = 0;
  std::thread thread_;
};

}  // namespace reel
