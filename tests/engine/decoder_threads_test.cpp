// The video decoder's thread count: one thread wherever one keeps up, more where the
// stream's pixel rate, bit rate, codec or samples need them, never beyond the cores;
// and a file's claims cannot push it anywhere else.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace reel
