// The one-shot decoder of a stream's first picture: worth starting only where the
// stream's decoder would hold the first picture back (B-frames, frame threads), and
// the picture it gives is the keyframe's, as ffmpeg decodes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clips.h"
#include "media/media_file.h"
#include "picture_hash.h"
#include "playback/first_picture.h"
#include "reel.h"

extern "C" {
#include <libavutil/mem.h>
}


namespace reel {
namespace {

using engine_test::ClipPath;
using engine_test::FfmpegPictureHashes;
using engine_test::PictureHash;

PacketPtr FirstVideoPacket(MediaFile& media) {
  PacketPtr packet = NewPacket();
  while (av_read_frame(media.format(), packet.get()) >= 0) {
    if (packet->stream_index == media.video_index()) return packet;
    av_packet_unref(packet.get());
  }
  return nullptr;
}

struct FirstPictureCase {
  const char* clip;
  bool worthwhile;  // the stream's decoder holds pictures back for reordering
};

TEST(FirstPicture, ComesFromTheKeyframeAloneWhereTheStreamsDecoderWouldHoldItBack) {
  const FirstPictureCase cases[] = {
      {"bframes-h264.mkv", true},
      {"bframes-mpeg4.avi", true},
      {"hevc.mp4", true},
      {"video.avi", false},  // MPEG-4 without B-frames, one thread: its first picture comes at once
      {"av.mp4", false},     // H.264 without B-frames
  };
  for (const FirstPictureCase& c : cases) {
    OpenRequest request;
    request.file_name = ClipPath(c.clip);
    request.want_audio = false;
    MediaFile media(request);
    CodecContextPtr decoder = media.TakeVideoDecoder();
    ASSERT_TRUE(decoder) << c.clip;
    PacketPtr first = FirstVideoPacket(media);
    ASSERT_TRUE(first) << c.clip;
    EXPECT_EQ(FirstPicture::Worthwhile(*decoder, *first), c.worthwhile) << c.clip;
    if (!c.worthwhile) continue;
    PacketPtr second = FirstVideoPacket(media);
    ASSERT_TRUE(second) << c.clip;
    EXPECT_FALSE(FirstPicture::Worthwhile(*decoder, *second)) << c.clip << ": not a keyframe";
    if (!engine_test::DecodedBitExactHere(c.clip)) continue;

    const std::vector<std::string> expected = FfmpegPictureHashes(c.clip);
    ASSERT_FALSE(expected.empty()) << c.clip;
    std::string shown;
    FirstPicture picture(*decoder, *first, [&shown](FramePtr frame) -> std::optional<double> {
      shown = PictureHash(*frame);
      return 0.5;
    });
    EXPECT_EQ(picture.Wait(), std::optional<double>(0.5)) << c.clip;
    EXPECT_EQ(shown, expected.front()) << c.clip;
    EXPECT_GT(picture.decode_seconds(), 0.0) << c.clip;
    EXPECT_EQ(picture.Wait(), std::nullopt) << c.clip << ": once";
  }
}

// A failure after the picture was shown (out of memory while its keyframe is timed a
// second time) still reports it shown: the stream's decoder must not show it again.
TEST(FirstPicture, StaysShownWhenTimingItFailsAfterwards) {
  OpenRequest request;
  request.file_name = ClipPath("bframes-h264.mkv");
  request.want_audio = false;
  MediaFile media(request);
  CodecContextPtr decoder = media.TakeVideoDecoder();
  ASSERT_TRUE(decoder);
  PacketPtr first = FirstVideoPacket(media);
  ASSERT_TRUE(first);
  int shows = 0;
  FirstPicture picture(*decoder, *first, [&shows](FramePtr) -> std::optional<double> {
    ++shows;
    av_max_alloc(1);  // the next frame the one-shot allocates, to time the keyframe, fails
    return 0.5;
  });
  const std::optional<double> shown = picture.Wait();
  av_max_alloc(REEL_MAX_ALLOCATION_BYTES);
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(shown, std::optional<double>(0.5));
  EXPECT_EQ(picture.decode_seconds(), 0.0) << "the timing failed";
}

}  // namespace
}  // namespace reel
