#include "playback/decoder_threads.h"

#include <algorithm>
#include <cmath>
#include <utility>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace reel {
namespace {

// From a header's guess, one thread is enough while it is busy no more than this
// share of real time: the rest covers a keyframe that costs several frames' time,
// and a machine that is busy with other work. Each of several threads carries no
// more than this either, since frame threads cost hand-overs of their own.
constexpr double kSingleThreadBudget = 0.5;
// Measured, one thread may carry more: its keyframe's cost is known, the pictures
// queued ahead of the screen cover a keyframe, and one thread has no hand-overs.
constexpr double kMeasuredSingleThreadBudget = 0.85;
// FFmpeg's frame threading gains little past this, and each thread is a frame more in flight.
constexpr int kMaxThreads = 16;

// Nanoseconds of one core per luma sample, and per bit of the stream, for an 8-bit
// 4:2:0 stream. Measured with ffmpeg -threads 1 on 10 s clips: H.264 at 1080p25 and
// 5 Mbit/s takes 0.16 of a core, at 1080p60 and 40 Mbit/s 0.95 (the bits, entropy
// decoding, dominate). A header cannot tell an easy HEVC stream from a hard one: at
// 2160p60, x265's ultrafast preset at 24 Mbit/s takes 1.4 cores, its medium preset
// with grain at 32 Mbit/s 2.5, for which four frame threads no longer keep up. The
// costs are the hard kind's, with room. The cost per bit is also what splits a
// measured keyframe's time: on x265's ultrafast streams at 2160p a keyframe decoded
// a second time against an average frame gives 15 to 17 ns a bit; a lower figure
// leaves the larger share to the picture's size, so an average frame is costed
// high rather than low.
struct CodecCost {
  double ns_per_sample;
  double ns_per_bit;
};

CodecCost CostOf(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_H264:
      return {3.0, 14.0};
    case AV_CODEC_ID_HEVC:
      return {6.0, 14.0};
    case AV_CODEC_ID_VP9:
      return {4.5, 10.0};
    case AV_CODEC_ID_AV1:
      return {7.0, 14.0};
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_H263:
      return {1.5, 6.0};
    default:
      // An unknown codec is costed as H.264, the common case.
      return {3.0, 14.0};
  }
}

// A claimed value outside [low, high] (or not a number) is no guide: fallback instead.
double Sane(double value, double low, double high, double fallback) {
  return std::isfinite(value) && value >= low && value <= high ? value : fallback;
}

// What one frame of the stream is made of, each claim within sane bounds.
struct Frame {
  double luma;     // samples of the luma
  double weight;   // for chroma and depth: 1 for 8-bit 4:2:0
  double bits;     // of an average frame
  double rate;     // frames a second
};

Frame FrameOf(const DecodeDemand& demand) {
  const double width = Sane(demand.width, 1, 16384, 1920);
  const double height = Sane(demand.height, 1, 16384, 1080);
  const double rate = Sane(demand.frame_rate, 1, 1000, 30);
  // Chroma adds half the luma at 4:2:0, as much again at 4:4:4; deeper samples cost more.
  const int shift = std::clamp(demand.chroma_shift_sum, 0, 2);
  const double samples = 1.0 + 2.0 / static_cast<double>(1 << shift);
  const double depth = demand.bit_depth > 8 ? 1.25 : 1.0;
  // Unknown bit rate: a stream's usual bits per pixel at that size.
  const double bit_rate = Sane(static_cast<double>(demand.bit_rate), 1, 2e9, width * height * rate * 0.1);
  return {width * height, samples / 1.5 * depth, bit_rate / rate, rate};
}

// The share of one core that decoding the stream in one thread takes.
double LoadOf(const CodecCost& cost, const Frame& frame) {
  return (frame.luma * frame.weight * cost.ns_per_sample + frame.bits * cost.ns_per_bit) * frame.rate * 1e-9;
}

}  // namespace

double SingleThreadLoad(const DecodeDemand& demand) { return LoadOf(CostOf(demand.codec), FrameOf(demand)); }

int DecoderThreads(const DecodeDemand& demand, int cores) {
  const int usable = std::clamp(cores, 1, kMaxThreads);
  const double load = LoadOf(CostOf(demand.codec), FrameOf(demand));
  if (load <= kSingleThreadBudget) return 1;
  return static_cast<int>(std::min<double>(std::ceil(load / kSingleThreadBudget), usable));
}

int DecoderThreadsFromKeyframe(const DecodeDemand& demand, const KeyframeCost& keyframe, int cores) {
  // A keyframe that took longer than this on one thread is no measure of the stream
  // (the machine stood still), nor is one that took no time.
  constexpr double kMaxKeyframeSeconds = 10.0;
  if (!std::isfinite(keyframe.seconds) || keyframe.seconds <= 0 || keyframe.seconds > kMaxKeyframeSeconds ||
      keyframe.bits <= 0)
    return DecoderThreads(demand, cores);
  const int usable = std::clamp(cores, 1, kMaxThreads);
  const Frame frame = FrameOf(demand);
  const double ns_per_bit = CostOf(demand.codec).ns_per_bit;
  const auto key_bits = static_cast<double>(keyframe.bits);
  // An average frame has no more bits than the keyframe; untold, it has as many.
  const double average_bits = demand.bit_rate > 0 ? std::min(frame.bits, key_bits) : key_bits;
  const double key_bits_seconds = key_bits * ns_per_bit * 1e-9;
  // A keyframe faster than its bits alone would take is all bits: scaled by them.
  const double average_seconds =
      keyframe.seconds > key_bits_seconds
          ? keyframe.seconds - key_bits_seconds + average_bits * ns_per_bit * 1e-9
          : keyframe.seconds * average_bits / key_bits;
  const double load = average_seconds * frame.rate;
  if (load <= kMeasuredSingleThreadBudget) return 1;
  return static_cast<int>(std::min<double>(std::ceil(load / kSingleThreadBudget), usable));
}

void DecodingWork::Decoded(std::chrono::steady_clock::duration spent, double frame_seconds) {
  const auto working = std::max(spent - std::exchange(waited_, {}), std::chrono::steady_clock::duration::zero());
  if (!(frame_seconds > 0) || !std::isfinite(frame_seconds)) return;
  const std::chrono::duration<double> counted = std::min(std::chrono::duration<double>(working),
                                                         std::chrono::duration<double>(kMaxCountedFrames * frame_seconds));
  busy_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(counted);
  media_seconds_ += frame_seconds;
}

double DecodingWork::BusyShare() const {
  constexpr double kEnoughMediaSeconds = 1.0;
  if (media_seconds_ < kEnoughMediaSeconds) return 0;
  return std::max(std::chrono::duration<double>(busy_).count(), 0.0) / media_seconds_;
}

int ThreadsToKeepUp(int threads, double busy_share, int cores) {
  // Busier than this, the thread has no room left for a keyframe or a busy moment.
  constexpr double kBehindShare = 0.9;
  const int usable = std::clamp(cores, 1, kMaxThreads);
  if (!std::isfinite(busy_share) || busy_share <= kBehindShare || threads >= usable) return threads;
  // Each thread was busy for the share: together they did threads times it.
  const double load = threads * std::min(busy_share, 10.0);
  return std::clamp(static_cast<int>(std::ceil(load / kSingleThreadBudget)), threads + 1, usable);
}

int SeekCatchUpThreads(int stream_threads, bool frame_threads_possible, int cores) {
  const int threads = std::min(kSeekCatchUpThreads, std::clamp(cores, 1, kMaxThreads));
  if (!frame_threads_possible || threads < 2 * std::max(stream_threads, 1)) return 0;
  return threads;
}

DecodeDemand DemandOf(const AVCodecParameters& parameters, AVRational frame_rate, std::int64_t container_bit_rate) {
  DecodeDemand demand;
  demand.codec = parameters.codec_id;
  demand.width = parameters.width;
  demand.height = parameters.height;
  if (frame_rate.num > 0 && frame_rate.den > 0) demand.frame_rate = av_q2d(frame_rate);
  // The container's total is an upper bound of the video's share when the stream tells none.
  demand.bit_rate = parameters.bit_rate > 0 ? parameters.bit_rate : std::max<std::int64_t>(container_bit_rate, 0);
  if (const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(parameters.format))) {
    demand.bit_depth = format->comp[0].depth;
    demand.chroma_shift_sum = format->log2_chroma_w + format->log2_chroma_h;
  } else if (parameters.bits_per_raw_sample > 0) {
    demand.bit_depth = parameters.bits_per_raw_sample;
  }
  return demand;
}

}  // namespace reel
