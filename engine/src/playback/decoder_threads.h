// How many threads a video decoder gets: one wherever one keeps up with real time
// (each further thread holds another frame in flight, and its memory, and costs CPU
// in hand-overs), more only for streams whose pictures, frame rate and bit rate
// need more than a share of one core. Never more than the cores the process may use.
// The first picture does not wait for them: a decoder of one thread of its own
// brings it (first_picture.h), so a frame thread's delay costs it nothing. That
// decoder's time for the first keyframe is the measure the stream's decoder opens
// by (the header's guess stands only where nothing was measured); a decoder whose
// thread is later kept busier than real time allows gets more at a keyframe.
#pragma once

#include <chrono>
#include <cstdint>

#include "media/ffmpeg.h"

namespace reel {

// What a video stream asks of its decoder, as its header tells it. Values that are
// unknown are 0; DecoderThreads does not trust any of them to be sane.
struct DecodeDemand {
  AVCodecID codec = AV_CODEC_ID_NONE;
  int width = 0;
  int height = 0;
  double frame_rate = 0;       // frames a second
  std::int64_t bit_rate = 0;   // of the video stream, bits a second
  int bit_depth = 8;           // bits per sample of the luma
  int chroma_shift_sum = 2;    // log2 of the chroma subsampling in x plus in y: 4:2:0 is 2, 4:4:4 is 0
};

// The share of one core that decoding the stream in one thread takes, on a core of
// the kind the engine was measured on (an x86-64 server core of 2020s).
double SingleThreadLoad(const DecodeDemand& demand);

// 1 when one thread keeps up with room to spare; otherwise enough threads for each
// to carry no more than that share; capped by cores (at least 1).
int DecoderThreads(const DecodeDemand& demand, int cores);

// What decoding the stream's first keyframe on one thread measured.
struct KeyframeCost {
  double seconds = 0;       // from the packet to the picture
  std::int64_t bits = 0;    // of its packet
};

// From what the first keyframe cost, the fewest threads that keep up with the
// stream's frame rate: the keyframe's time is split into what its bits cost (the
// codec's entropy decoding, per bit) and what its pictures' size costs, and an
// average frame is costed with the stream's average bits instead of the keyframe's.
// A measurement that is no guide (not a number, none at all) gives DecoderThreads.
int DecoderThreadsFromKeyframe(const DecodeDemand& demand, const KeyframeCost& keyframe, int cores);

// How busy a decoding thread is: the time it spends in its decoder against the
// media time of the packets it decoded, less the time it waited for room to hand
// a picture over. A share near 1 says the decoder falls behind real time. A packet
// counts no longer than a few of its frames: a thread that stood still inside the
// decoder (stopped by a signal or a debugger, its machine paused) says nothing of
// what decoding costs. A packet of no known media time counts nothing.
class DecodingWork {
 public:
  static constexpr double kMaxCountedFrames = 4.0;
  // 'spent' on a packet, waits for room within it (Waited, told first) included.
  void Decoded(std::chrono::steady_clock::duration spent, double frame_seconds);
  void Waited(std::chrono::steady_clock::duration waited) { waited_ += waited; }
  // 0 until a second of media has been decoded: too little to tell.
  double BusyShare() const;

 private:
  std::chrono::steady_clock::duration busy_{};
  std::chrono::steady_clock::duration waited_{};  // within the packet being decoded
  double media_seconds_ = 0;
};

// The threads a decoder of 'threads' needs once its thread was this busy: as many
// where it keeps up; otherwise enough that each carries no more than a share of
// a core again, at least one more, within the cores.
int ThreadsToKeepUp(int threads, double busy_share, int cores);

// After a seek, the way from its keyframe to the target is decoded by a decoder of
// frame threads of its own, which hands over to the stream's decoder at the next
// keyframe: one thread decodes the pictures the target refers to one after the
// other, frame threads several at once. Its threads: this many, within the cores,
// and only where that is at least twice the stream decoder's (fewer gain too little
// for its opening and memory: seeking HEVC 2160p30 with 6 threads was no sooner than
// with the stream's 4); 0 for none. Decoding 60 frames with ffmpeg on a loaded
// 15-core machine: H.264 1080p30 takes 0.37 s on one thread, 0.14 s on 4, 0.125 s on
// 6 and no less on 8; HEVC 2160p30 1.4 s, 0.57 s, 0.48 s and 0.48 s.
constexpr int kSeekCatchUpThreads = 6;
int SeekCatchUpThreads(int stream_threads, bool frame_threads_possible, int cores);

// The demand of a stream as FFmpeg's probe left it; frame_rate from av_guess_frame_rate.
DecodeDemand DemandOf(const AVCodecParameters& parameters, AVRational frame_rate, std::int64_t container_bit_rate);

}  // namespace reel
