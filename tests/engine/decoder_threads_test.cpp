// The video decoder's thread count: one thread wherever one keeps up, more where the
// stream's pixel rate, bit rate, codec or samples need them, never beyond the cores;
// and a file's claims cannot push it anywhere else.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "clips.h"
#include "media/media_file.h"
#include "playback/decoder_threads.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace reel {
namespace {

DecodeDemand Stream(AVCodecID codec, int width, int height, double rate, double mbit_s) {
  DecodeDemand demand;
  demand.codec = codec;
  demand.width = width;
  demand.height = height;
  demand.frame_rate = rate;
  demand.bit_rate = static_cast<std::int64_t>(mbit_s * 1e6);
  return demand;
}

DecodeDemand Deeper(DecodeDemand demand, int bit_depth, int chroma_shift_sum) {
  demand.bit_depth = bit_depth;
  demand.chroma_shift_sum = chroma_shift_sum;
  return demand;
}

struct ThreadCase {
  const char* stream;
  DecodeDemand demand;
  int cores;
  int threads;
};

TEST(DecoderThreads, FollowWhatTheStreamNeeds) {
  const ThreadCase cases[] = {
      {"360p25 H.264", Stream(AV_CODEC_ID_H264, 640, 360, 25, 1), 16, 1},
      {"1080p25 H.264 at 5 Mbit/s", Stream(AV_CODEC_ID_H264, 1920, 1080, 25, 5), 16, 1},
      {"1080p30 H.264, bit rate untold", Stream(AV_CODEC_ID_H264, 1920, 1080, 30, 0), 16, 1},
      {"1080p60 H.264 at 8 Mbit/s", Stream(AV_CODEC_ID_H264, 1920, 1080, 60, 8), 16, 1},
      {"1080p60 H.264 at 40 Mbit/s", Stream(AV_CODEC_ID_H264, 1920, 1080, 60, 40), 16, 2},
      {"1080p60 H.264 at 40 Mbit/s on 2 cores", Stream(AV_CODEC_ID_H264, 1920, 1080, 60, 40), 2, 2},
      {"1080p60 H.264 4:4:4 at 8 Mbit/s", Deeper(Stream(AV_CODEC_ID_H264, 1920, 1080, 60, 8), 8, 0), 16, 2},
      {"2160p30 H.264 at 20 Mbit/s", Stream(AV_CODEC_ID_H264, 3840, 2160, 30, 20), 16, 3},
      {"1080p30 HEVC at 5 Mbit/s", Stream(AV_CODEC_ID_HEVC, 1920, 1080, 30, 5), 16, 1},
      {"2160p30 HEVC at 16 Mbit/s", Stream(AV_CODEC_ID_HEVC, 3840, 2160, 30, 16), 16, 4},
      {"2160p60 HEVC 10-bit at 40 Mbit/s", Deeper(Stream(AV_CODEC_ID_HEVC, 3840, 2160, 60, 40), 10, 2), 16, 9},
      {"720p25 MPEG-4 Visual", Stream(AV_CODEC_ID_MPEG4, 1280, 720, 25, 3), 16, 1},
      // Capped by the cores the process may use.
      {"2160p30 HEVC on 2 cores", Stream(AV_CODEC_ID_HEVC, 3840, 2160, 30, 16), 2, 2},
      {"1080p60 H.264 at 40 Mbit/s on 1 core", Stream(AV_CODEC_ID_H264, 1920, 1080, 60, 40), 1, 1},
      {"2160p60 HEVC, core count unknown", Stream(AV_CODEC_ID_HEVC, 3840, 2160, 60, 40), 0, 1},
      {"8K120 HEVC at 400 Mbit/s on 64 cores", Stream(AV_CODEC_ID_HEVC, 7680, 4320, 120, 400), 64, 16},
      // Claims no stream makes are taken as a common stream's, not as a reason for threads.
      {"360p claiming a million frames a second", Stream(AV_CODEC_ID_H264, 640, 360, 1e6, 1), 16, 1},
      {"360p claiming a terabit a second", Stream(AV_CODEC_ID_H264, 640, 360, 25, 1e6), 16, 1},
      {"a picture of no size", Stream(AV_CODEC_ID_H264, 0, 0, 25, 0), 16, 1},
      {"negative bit rate and rate", Stream(AV_CODEC_ID_H264, 640, 360, -25, -5), 16, 1},
  };
  for (const ThreadCase& c : cases) EXPECT_EQ(DecoderThreads(c.demand, c.cores), c.threads) << c.stream;
}

// The keyframes' times are what this machine's one thread took for the first
// keyframe of clips made as bench/clips.py makes them, decoded a second time.
struct KeyframeCase {
  const char* stream;
  DecodeDemand demand;
  KeyframeCost keyframe;
  int cores;
  int threads;
};

TEST(DecoderThreads, FromTheFirstKeyframesCostTheFewestThatKeepUp) {
  const KeyframeCase cases[] = {
      // Easy: one thread carries it, where the header alone asked for four.
      {"2160p30 HEVC ultrafast", Stream(AV_CODEC_ID_HEVC, 3840, 2160, 30, 16), {0.040, 1'656'000}, 16, 1},
      {"2160p30 HEVC ultrafast on 2 cores", Stream(AV_CODEC_ID_HEVC, 3840, 2160, 30, 16), {0.040, 1'656'000}, 2, 1},
      {"1080p25 H.264", Stream(AV_CODEC_ID_H264, 1920, 1080, 25, 5), {0.010, 500'000}, 16, 1},
      // Twice the frames: fewer threads than the header's seven, more than one.
      {"2160p60 HEVC ultrafast", Stream(AV_CODEC_ID_HEVC, 3840, 2160, 60, 24), {0.030, 1'043'000}, 16, 3},
      {"2160p60 HEVC ultrafast on 2 cores", Stream(AV_CODEC_ID_HEVC, 3840, 2160, 60, 24), {0.030, 1'043'000}, 2, 2},
      // Hard: what the header cannot tell from the easy clip of the same size and rate.
      {"2160p60 HEVC medium with grain", Stream(AV_CODEC_ID_HEVC, 3840, 2160, 60, 32), {0.170, 6'909'000}, 16, 10},
      {"2160p60 HEVC medium with grain on 1 core", Stream(AV_CODEC_ID_HEVC, 3840, 2160, 60, 32), {0.170, 6'909'000}, 1, 1},
      // A slower machine for the same stream needs more.
      {"2160p30 HEVC on a machine of half the speed", Stream(AV_CODEC_ID_HEVC, 3840, 2160, 30, 16), {0.080, 1'656'000}, 16, 4},
      // Without the stream's bit rate an average frame costs what the keyframe did.
      {"1080p30, bit rate untold, 20 ms keyframe", Stream(AV_CODEC_ID_H264, 1920, 1080, 30, 0), {0.020, 2'000'000}, 16, 1},
      {"1080p30, bit rate untold, 40 ms keyframe", Stream(AV_CODEC_ID_H264, 1920, 1080, 30, 0), {0.040, 2'000'000}, 16, 3},
      // A keyframe faster than its bits alone take is all bits: scaled by the bits.
      {"a keyframe of 5 Mbit in 10 ms at 60 fps and 30 Mbit/s", Stream(AV_CODEC_ID_H264, 1920, 1080, 60, 30), {0.010, 5'000'000}, 16, 1},
      // A claimed bit rate above the keyframe's bits is no average frame's.
      {"1080p30 claiming 200 Mbit/s, 1 Mbit keyframe", Stream(AV_CODEC_ID_H264, 1920, 1080, 30, 200), {0.020, 1'000'000}, 16, 1},
  };
  for (const KeyframeCase& c : cases) EXPECT_EQ(DecoderThreadsFromKeyframe(c.demand, c.keyframe, c.cores), c.threads) << c.stream;
}

TEST(DecoderThreads, AMeasurementThatIsNoGuideLeavesTheHeadersChoice) {
  const DecodeDemand demand = Stream(AV_CODEC_ID_HEVC, 3840, 2160, 60, 24);
  const KeyframeCost no_guides[] = {
      {0, 1'000'000}, {-0.03, 1'000'000}, {std::nan(""), 1'000'000}, {INFINITY, 1'000'000}, {60.0, 1'000'000},
      {0.03, 0}, {0.03, -8},
  };
  for (const KeyframeCost& keyframe : no_guides)
    EXPECT_EQ(DecoderThreadsFromKeyframe(demand, keyframe, 16), DecoderThreads(demand, 16))
        << keyframe.seconds << " s, " << keyframe.bits << " bits";
}

TEST(DecoderThreads, DemandReadsDepthAndChromaFromThePixelFormat) {
  struct FormatCase {
    AVPixelFormat format;
    int bit_depth;
    int chroma_shift_sum;
  };
  const FormatCase cases[] = {
      {AV_PIX_FMT_YUV420P, 8, 2},
      {AV_PIX_FMT_YUV420P10LE, 10, 2},
      {AV_PIX_FMT_YUV422P, 8, 1},
      {AV_PIX_FMT_YUV444P12LE, 12, 0},
      {AV_PIX_FMT_NONE, 8, 2},  // not known before the first frame: taken as 8-bit 4:2:0
  };
  for (const FormatCase& c : cases) {
    AVCodecParameters parameters{};
    parameters.codec_id = AV_CODEC_ID_HEVC;
    parameters.width = 3840;
    parameters.height = 2160;
    parameters.format = c.format;
    const DecodeDemand demand = DemandOf(parameters, AVRational{30, 1}, 0);
    const char* name = c.format == AV_PIX_FMT_NONE ? "none" : av_get_pix_fmt_name(c.format);
    EXPECT_EQ(demand.bit_depth, c.bit_depth) << name;
    EXPECT_EQ(demand.chroma_shift_sum, c.chroma_shift_sum) << name;
    EXPECT_DOUBLE_EQ(demand.frame_rate, 30.0) << name;
  }
}

TEST(DecoderThreads, ContainerBitRateStandsInForAnUntoldStreamRate) {
  AVCodecParameters parameters{};
  parameters.codec_id = AV_CODEC_ID_H264;
  parameters.format = AV_PIX_FMT_NONE;
  EXPECT_EQ(DemandOf(parameters, AVRational{0, 0}, 40'000'000).bit_rate, 40'000'000);
  parameters.bit_rate = 5'000'000;
  EXPECT_EQ(DemandOf(parameters, AVRational{0, 0}, 40'000'000).bit_rate, 5'000'000);
  EXPECT_EQ(DemandOf(parameters, AVRational{0, 0}, 40'000'000).frame_rate, 0.0);
}

TEST(DecoderThreads, SmallClipsDecoderOpensWithOneThread) {
  for (const char* clip : {"av.mp4", "hevc.mp4", "av.avi", "video.avi"}) {
    OpenRequest request;
    request.file_name = engine_test::ClipPath(clip);
    MediaFile media(request);
    const CodecContextPtr decoder = media.TakeVideoDecoder();
    ASSERT_TRUE(decoder) << clip;
    EXPECT_EQ(decoder->thread_count, 1) << clip;
  }
}

// A seek's catch-up decoder: only with at least twice the stream decoder's threads,
// and never more threads than the cores (two cores get two, beside the stream's one).
TEST(DecoderThreads, SeekCatchUpOnlyWithTwiceTheStreamsThreadsWithinTheCores) {
  struct Case {
    int stream_threads, cores;
    bool frame_threads_possible;
    int expected;
  };
  const Case cases[] = {
      {1, 15, true, kSeekCatchUpThreads},
      {3, 15, true, kSeekCatchUpThreads},
      {4, 15, true, 0},   // 6 is less than twice 4
      {1, 2, true, 2},    // a 2-core machine: not 6
      {1, 1, true, 0},    // one core: nothing to gain
      {2, 3, true, 0},    // 3 cores, less than twice 2
      {0, 15, true, kSeekCatchUpThreads},  // an automatic count counts as one
      {1, 15, false, 0},  // no frame threads in this codec
  };
  for (const Case& c : cases)
    EXPECT_EQ(SeekCatchUpThreads(c.stream_threads, c.frame_threads_possible, c.cores), c.expected)
        << c.stream_threads << " stream threads, " << c.cores << " cores";
}

// A decoding thread's work, packet by packet, and the threads a keyframe then gives
// a decoder of one thread on 8 cores: a thread that keeps up keeps its one, one that
// falls behind gets more, and a stall inside the decoder (a stopped process, a
// paused machine) or the waits for room to hand a picture over count for nothing.
TEST(DecoderThreads, WorkThatFallsBehindAddsThreadsAndAStallDoesNot) {
  using std::chrono::milliseconds;
  struct Packet {
    milliseconds spent, waited;
    double frame_seconds;
    int count;
  };
  struct Case {
    const char* what;
    std::vector<Packet> packets;
    bool more_threads;
  };
  const Case cases[] = {
      {"keeps up", {{milliseconds(10), milliseconds(0), 0.04, 50}}, false},
      {"falls behind", {{milliseconds(60), milliseconds(0), 0.04, 50}}, true},
      {"one stall of a minute", {{milliseconds(10), milliseconds(0), 0.04, 25}, {milliseconds(60000), milliseconds(0), 0.04, 1}, {milliseconds(10), milliseconds(0), 0.04, 24}}, false},
      {"a stall in every tenth packet", {{milliseconds(500), milliseconds(0), 0.04, 5}, {milliseconds(5), milliseconds(0), 0.04, 45}}, false},
      {"busy only waiting for room", {{milliseconds(60), milliseconds(55), 0.04, 50}}, false},
      {"a wait longer than a stall's cap", {{milliseconds(10), milliseconds(0), 0.04, 25}, {milliseconds(5000), milliseconds(5000), 0.04, 1}, {milliseconds(80), milliseconds(0), 0.04, 24}}, true},
      {"behind, timed by its packets' own durations", {{milliseconds(30), milliseconds(0), 0.02, 100}}, true},
      {"no media time at all", {{milliseconds(60), milliseconds(0), 0.0, 50}}, false},
  };
  for (const Case& c : cases) {
    DecodingWork work;
    for (const Packet& packet : c.packets)
      for (int i = 0; i < packet.count; ++i) {
        work.Waited(packet.waited);
        work.Decoded(packet.spent, packet.frame_seconds);
      }
    const int threads = ThreadsToKeepUp(1, work.BusyShare(), 8);
    EXPECT_EQ(threads > 1, c.more_threads) << c.what << ": share " << work.BusyShare();
    EXPECT_LE(threads, 8) << c.what;
  }
}

}  // namespace
}  // namespace reel
