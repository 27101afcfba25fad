// The converter against frames made here: it follows each frame's own format,
// layout and rate, also when they change from one frame to the next, and skips a
// frame whose header claims more than it holds or a rate out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/audio_converter.h"

namespace reel {
namespace {

constexpr AudioFormat kStereo48k{2, 48000};

// A frame of 'samples' samples per channel, every one at a quarter of full scale.
FramePtr QuarterScaleFrame(AVSampleFormat format, int channels, int rate, int samples) {
  FramePtr frame = NewFrame();
  frame->format = format;
  frame->sample_rate = rate;
  frame->nb_samples = samples;
  av_channel_layout_default(&frame->ch_layout, channels);
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const int per_plane = planar ? samples : samples * channels;
  for (int plane = 0; plane < (planar ? channels : 1); ++plane) {
    for (int i = 0; i < per_plane; ++i) {
      std::uint8_t* data = frame->extended_data[plane];
      switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8: data[i] = 128 + 32; break;
        case AV_SAMPLE_FMT_S16: reinterpret_cast<std::int16_t*>(data)[i] = 8192; break;
        case AV_SAMPLE_FMT_S32: reinterpret_cast<std::int32_t*>(data)[i] = 1 << 29; break;
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(data)[i] = 0.25f; break;
        case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(data)[i] = 0.25; break;
        default: return nullptr;
      }
    }
  }
  return frame;
}

struct Collected {
  std::vector<float> samples;
  int chunks = 0;
};

AudioConverter::Sink CollectInto(Collected& collected) {
  return [&collected](std::vector<float> samples, double) {
    collected.samples.insert(collected.samples.end(), samples.begin(), samples.end());
    ++collected.chunks;
    return true;
  };
}

TEST(AudioConverter, FollowsEachFramesFormatLayoutAndRate) {
  const struct {
    AVSampleFormat format;
    int channels;
    int rate;
  } frames[] = {
      {AV_SAMPLE_FMT_S16P, 2, 48000},  // what MP2's fixed-point decoder gives
      {AV_SAMPLE_FMT_FLTP, 2, 48000},  // what its probe's float decoder said
      {AV_SAMPLE_FMT_FLTP, 1, 48000},  // stereo turned mono
      {AV_SAMPLE_FMT_S32, 6, 44100},
      {AV_SAMPLE_FMT_U8, 1, 8000},
      {AV_SAMPLE_FMT_DBLP, 2, 96000},
      {AV_SAMPLE_FMT_S16, 2, 48000},
  };
  AudioConverter converter(kStereo48k);
  Collected collected;
  double expected_frames = 0;
  for (const auto& f : frames) {
    // Several frames of each kind, so the resampler runs settled between changes.
    for (int repeat = 0; repeat < 4; ++repeat) {
      FramePtr frame = QuarterScaleFrame(f.format, f.channels, f.rate, 1152);
      ASSERT_TRUE(frame) << av_get_sample_fmt_name(f.format);
      ASSERT_TRUE(converter.Convert(*frame, 0.0, CollectInto(collected)));
      expected_frames += 1152.0 * kStereo48k.sample_rate / f.rate;
    }
  }
  ASSERT_TRUE(converter.Flush(0.0, CollectInto(collected)));
  const double frames_out = static_cast<double>(collected.samples.size()) / kStereo48k.channels;
  // Each change of rate may cost or add the resampler's filter length, no more.
  EXPECT_NEAR(frames_out, expected_frames, 7 * 64.0);
  // Where the input is stereo at the output's rate, every sample comes through as it was.
  for (std::size_t i = 0; i < 2 * 1152 * 2; ++i) ASSERT_FLOAT_EQ(collected.samples[i], 0.25f) << i;
}

TEST(AudioConverter, ALongFrameIsConvertedInSlices) {
  AudioConverter converter(AudioFormat{2, 192000});
  FramePtr frame = QuarterScaleFrame(AV_SAMPLE_FMT_S16, 1, 1000, 1000);  // one second, upsampled 192 times
  ASSERT_TRUE(frame);
  std::size_t largest = 0;
  std::size_t total = 0;
  const AudioConverter::Sink sink = [&](std::vector<float> samples, double) {
    largest = std::max(largest, samples.size() / 2);
    total += samples.size() / 2;
    return true;
  };
  ASSERT_TRUE(converter.Convert(*frame, 0.0, sink));
  ASSERT_TRUE(converter.Flush(1.0, sink));
  EXPECT_NEAR(static_cast<double>(total), 192000.0, 192.0 * 64);
  EXPECT_LT(largest, 192000u / 4) << "one allocation for the whole second";
}

TEST(AudioConverter, SkipsFramesItCannotPlay) {
  const struct {
    const char* what;
    void (*spoil)(AVFrame&);
  } cases[] = {
      {"more samples than its buffer holds", [](AVFrame& f) { f.nb_samples = f.linesize[0]; }},
      {"a rate of 2147483647 Hz", [](AVFrame& f) { f.sample_rate = 2147483647; }},
      {"a rate of 0", [](AVFrame& f) { f.sample_rate = 0; }},
      {"no channels", [](AVFrame& f) { f.ch_layout.nb_channels = 0; }},
      {"a plane missing", [](AVFrame& f) { f.extended_data[1] = nullptr; }},
      {"no sample format", [](AVFrame& f) { f.format = AV_SAMPLE_FMT_NONE; }},
  };
  for (const auto& c : cases) {
    FramePtr frame = QuarterScaleFrame(AV_SAMPLE_FMT_FLTP, 2, 48000, 256);
    ASSERT_TRUE(frame);
    std::uint8_t* second_plane = frame->extended_data[1];
    c.spoil(*frame);
    AudioConverter converter(kStereo48k);
    Collected collected;
    EXPECT_TRUE(converter.Convert(*frame, 0.0, CollectInto(collected))) << c.what;
    EXPECT_TRUE(converter.Flush(0.0, CollectInto(collected))) << c.what;
    EXPECT_EQ(collected.chunks, 0) << c.what;
    EXPECT_EQ(AudioConverter::Duration(*frame), 0.0) << c.what;
    frame->extended_data[1] = second_plane;  // so the frame frees what it owns
    frame->ch_layout.nb_channels = 2;
  }
}

// However a frame names its channels, or if it names none, it is heard: layouts that
// swresample's mixer cannot take are mixed as unnamed channels instead of skipped.
TEST(AudioConverter, EveryLayoutIsHeard) {
  const struct {
    const char* layout;  // FFmpeg's text for it; "" for unnamed channels
    int channels;
  } layouts[] = {{"ambisonic 1", 4}, {"FR+FL", 2}, {"", 3}, {"", 9}, {"", 17}, {"", 64}, {"22.2", 24}};
  for (const auto& l : layouts) {
    FramePtr frame = QuarterScaleFrame(AV_SAMPLE_FMT_FLTP, l.channels, 48000, 1024);
    ASSERT_TRUE(frame) << l.layout;
    av_channel_layout_uninit(&frame->ch_layout);
    if (*l.layout != '\0') {
      ASSERT_EQ(av_channel_layout_from_string(&frame->ch_layout, l.layout), 0) << l.layout;
      ASSERT_EQ(frame->ch_layout.nb_channels, l.channels) << l.layout;
    } else {
      frame->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
      frame->ch_layout.nb_channels = l.channels;
    }
    for (const AudioFormat output : {kStereo48k, AudioFormat{6, 48000}}) {
      AudioConverter converter(output);
      Collected collected;
      ASSERT_TRUE(converter.Convert(*frame, 0.0, CollectInto(collected)));
      ASSERT_TRUE(converter.Flush(0.0, CollectInto(collected)));
      float loudest = 0;
      for (float sample : collected.samples) loudest = std::max(loudest, std::fabs(sample));
      EXPECT_GT(loudest, 0.05f) << l.layout << " " << l.channels << " channels to " << output.channels;
      EXPECT_LE(loudest, 1.0f) << l.layout << " " << l.channels << " channels to " << output.channels;
    }
  }
}

// Each channel of a layout whose upper or wide speakers swresample's mixer leaves out
// is heard on its own, but the low-frequency ones (which it leaves out of stereo as
// ffmpeg does).
TEST(AudioConverter, EverySpeakerOfALargeLayoutIsHeard) {
  for (const char* name : {"hexadecagonal", "22.2", "7.1(wide)", "octagonal"}) {
    AVChannelLayout layout{};
    ASSERT_EQ(av_channel_layout_from_string(&layout, name), 0) << name;
    for (int sounding = 0; sounding < layout.nb_channels; ++sounding) {
      FramePtr frame = QuarterScaleFrame(AV_SAMPLE_FMT_FLTP, layout.nb_channels, 48000, 512);
      ASSERT_TRUE(frame) << name;
      ASSERT_EQ(av_channel_layout_copy(&frame->ch_layout, &layout), 0);
      for (int plane = 0; plane < layout.nb_channels; ++plane)
        if (plane != sounding) std::fill_n(reinterpret_cast<float*>(frame->extended_data[plane]), 512, 0.0f);
      AudioConverter converter(kStereo48k);
      Collected collected;
      ASSERT_TRUE(converter.Convert(*frame, 0.0, CollectInto(collected)));
      float loudest = 0;
      for (float sample : collected.samples) loudest = std::max(loudest, std::fabs(sample));
      const AVChannel channel = av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(sounding));
      if (channel == AV_CHAN_LOW_FREQUENCY || channel == AV_CHAN_LOW_FREQUENCY_2) {
        EXPECT_EQ(loudest, 0.0f) << name << " channel " << sounding;
      } else {
        EXPECT_GT(loudest, 0.02f) << name << " channel " << sounding;
      }
    }
    av_channel_layout_uninit(&layout);
  }
}

// A layout that names its speakers in an order of its own plays each channel on its
// speaker: the first channel of "FR+FL" on the right.
TEST(AudioConverter, ACustomOrderKeepsEachChannelOnItsSpeaker) {
  FramePtr frame = QuarterScaleFrame(AV_SAMPLE_FMT_FLTP, 2, 48000, 1024);
  ASSERT_TRUE(frame);
  av_channel_layout_uninit(&frame->ch_layout);
  ASSERT_EQ(av_channel_layout_from_string(&frame->ch_layout, "FR+FL"), 0);
  ASSERT_EQ(frame->ch_layout.order, AV_CHANNEL_ORDER_CUSTOM);
  std::fill_n(reinterpret_cast<float*>(frame->extended_data[1]), 1024, 0.0f);  // FL silent
  AudioConverter converter(kStereo48k);
  Collected collected;
  ASSERT_TRUE(converter.Convert(*frame, 0.0, CollectInto(collected)));
  ASSERT_EQ(collected.samples.size(), 2u * 1024);
  for (std::size_t i = 0; i < collected.samples.size(); i += 2) {
    ASSERT_FLOAT_EQ(collected.samples[i], 0.0f) << "left, frame " << i / 2;
    ASSERT_FLOAT_EQ(collected.samples[i + 1], 0.25f) << "right, frame " << i / 2;
  }
}

TEST(AudioConverter, TheSinkRefusingStopsTheConversion) {
  AudioConverter converter(kStereo48k);
  FramePtr frame = QuarterScaleFrame(AV_SAMPLE_FMT_FLT, 2, 48000, 256);
  ASSERT_TRUE(frame);
  EXPECT_FALSE(converter.Convert(*frame, 0.0, [](std::vector<float>, double) { return false; }));
}

}  // namespace
}  // namespace reel
