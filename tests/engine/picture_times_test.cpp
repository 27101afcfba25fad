// Each picture's time as the engine gives it (PictureTimes, fed with the packets and
// pictures of the engine's own decoder for the file) against ffprobe's presentation
// time of the same picture in the same stream kept in Matroska, which stores
// presentation times. AVI stores none: there FFmpeg's guess times each picture by the
// packet sent as it came out, late by the pictures a decoder with B-frames holds back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "clips.h"
#include "media/media_file.h"
#include "playback/frame_schedule.h"

namespace reel {
namespace {

using engine_test::ClipPath;

// ffprobe's presentation time of each frame of the stream, in seconds (NAME.times).
std::vector<double> ProbedTimes(const std::string& clip) {
  std::ifstream file(ClipPath(clip) + ".times");
  std::vector<double> times;
  for (double time = 0; file >> time;) times.push_back(time);
  return times;
}

std::optional<std::int64_t> Known(std::int64_t timestamp) {
  return timestamp != AV_NOPTS_VALUE ? std::optional(timestamp) : std::nullopt;
}

// The decoder MediaFile opened for the stream, or one of the same stream with that
// many frame threads.
CodecContextPtr Decoder(MediaFile& media, int threads) {
  if (threads == 0) return media.TakeVideoDecoder();
  const AVStream& stream = *media.video_stream();
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) return nullptr;
  decoder->pkt_timebase = stream.time_base;
  decoder->thread_count = threads;
  decoder->thread_type = FF_THREAD_FRAME;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return decoder;
}

// Every picture's time in seconds, in the order the decoder gives them out, from the
// start or from the keyframe before the middle of the file.
std::vector<double> EngineTimes(const std::string& clip, int threads, bool from_middle) {
  OpenRequest request;
  request.file_name = ClipPath(clip);
  request.want_audio = false;
  MediaFile media(request);
  CodecContextPtr decoder = Decoder(media, threads);
  if (!decoder) return {};
  if (from_middle && (media.format()->duration <= 0 ||
                      av_seek_frame(media.format(), -1, media.format()->duration / 2, AVSEEK_FLAG_BACKWARD) < 0))
    return {};
  const AVRational time_base = media.video_stream()->time_base;
  PictureTimes times;
  std::vector<double> seconds;
  FramePtr frame = NewFrame();
  const auto receive = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const std::optional<std::int64_t> time =
          times.Received(Known(frame->best_effort_timestamp), Known(frame->pts), decoder->has_b_frames);
      seconds.push_back(time ? static_cast<double>(*time) * av_q2d(time_base) : NAN);
      av_frame_unref(frame.get());
    }
  };
  PacketPtr packet = NewPacket();
  while (av_read_frame(media.format(), packet.get()) >= 0) {
    if (packet->stream_index == media.video_index()) {
      if (const std::optional<std::int64_t> mark = times.Sent(Known(packet->pts), Known(packet->dts)))
        packet->pts = *mark;
      if (avcodec_send_packet(decoder.get(), packet.get()) < 0) times.Refused();
      receive();
    }
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(decoder.get(), nullptr);
  receive();
  return seconds;
}

struct TimesCase {
  const char* clip;
  int threads;  // frame threads; 0: as many as the engine gives the stream
  bool from_middle = false;  // decoded from the keyframe before the middle, as after a seek
};

void PrintTo(const TimesCase& row, std::ostream* out) {
  *out << row.clip << " with " << row.threads << " threads" << (row.from_middle ? " from the middle" : "");
}

class PictureTimesOfFile : public testing::TestWithParam<TimesCase> {};

TEST_P(PictureTimesOfFile, AreThePresentationTimes) {
#if defined(__SANITIZE_THREAD__)
  // Frame threads hand pictures and their buffers over through atomics inside
  // libavcodec and libavutil, which are not instrumented: ThreadSanitizer reports
  // each buffer freed after another thread made it as a race.
  if (GetParam().threads > 0) GTEST_SKIP() << "FFmpeg's frame threads under ThreadSanitizer";
#endif
  const std::vector<double> probed = ProbedTimes(GetParam().clip);
  ASSERT_GT(probed.size(), 10u) << "no times for " << GetParam().clip;
  const std::vector<double> times = EngineTimes(GetParam().clip, GetParam().threads, GetParam().from_middle);
  std::size_t first = 0;
  if (GetParam().from_middle) {
    // From a keyframe on, the decoder gives every picture to the end, in order: the
    // last ones of the file. The first of them, the keyframe's own, is timed before
    // anything tells whether the leading pictures of its open GOP will come.
    ASSERT_GT(times.size(), 2u);
    ASSERT_LT(times.size(), probed.size()) << "not decoded from the middle";
    first = 1;
  } else {
    ASSERT_EQ(times.size(), probed.size());
  }
  const std::size_t skipped = probed.size() - times.size();
  int wrong = 0;
  for (std::size_t i = first; i < times.size(); ++i) {
    // Times in milliseconds, as the containers store them.
    if (std::fabs(times[i] - probed[skipped + i]) < 0.0005) continue;
    if (++wrong <= 5)
      ADD_FAILURE() << "picture " << skipped + i << " at " << times[i] << " s, ffprobe says " << probed[skipped + i]
                    << " s";
  }
  EXPECT_EQ(wrong, 0);
}

// H.264 with three B-frames and MPEG-4 part 2 with two, in AVI and in the Matroska
// file they were copied from, in one thread and in four frame threads (which hold
// three more pictures back).
INSTANTIATE_TEST_SUITE_P(Clips, PictureTimesOfFile, testing::Values(
    TimesCase{"bframes-h264.avi", 0},
    TimesCase{"bframes-h264.avi", 4},
    TimesCase{"bframes-mpeg4.avi", 0},
    TimesCase{"bframes-mpeg4.avi", 4},
    TimesCase{"bframes-h264.mkv", 0},
    TimesCase{"bframes-mpeg4.mkv", 4},
    // Decoded from a keyframe past the first (the H.264 clip has none): MPEG-4's GOPs
    // are open, and its decoder gives no picture for the leading ones there.
    TimesCase{"bframes-mpeg4.avi", 0, true},
    TimesCase{"bframes-mpeg4.avi", 4, true},
    TimesCase{"bframes-mpeg4.mkv", 0, true}),
    [](const testing::TestParamInfo<TimesCase>& info) {
      std::string name = std::string(info.param.clip) + "_" + std::to_string(info.param.threads) +
                         (info.param.from_middle ? "_from_middle" : "");
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace reel
