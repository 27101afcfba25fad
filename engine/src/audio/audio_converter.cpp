#include "audio/audio_converter.h"

#include <algorithm>
#include <array>

#include "audio/audio_layout.h"

namespace reel {
namespace {

// Output frames per resampler call: a short frame upsampled many times over, or a
// long one, is converted in slices, so no single allocation grows with the input.
constexpr int kSliceFrames = 8192;

bool Playable(const AVFrame& frame) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  if (format <= AV_SAMPLE_FMT_NONE || format >= AV_SAMPLE_FMT_NB || frame.nb_samples <= 0) return false;
  if (frame.sample_rate < kMinInputRate || frame.sample_rate > kMaxInputRate) return false;
  const int channels = frame.ch_layout.nb_channels;
  if (channels < 1 || channels > kMaxInputChannels) return false;
  // The frame's buffers must hold what its header says: every plane, every sample.
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const std::int64_t plane_bytes =
      static_cast<std::int64_t>(frame.nb_samples) * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
  if (frame.extended_data == nullptr || frame.linesize[0] < plane_bytes) return false;
  for (int plane = 0; plane < (planar ? channels : 1); ++plane)
    if (frame.extended_data[plane] == nullptr) return false;
  return true;
}

// A resampler from 'from' (as MixableLayout gives it) to the output's speakers, with
// 'gains' where given, else MixUnnamed's for channels that name none and
// swresample's own for named ones; null when swresample cannot mix them. (Not const: FFmpeg 5.1 takes the layouts so.)
ResamplerPtr NewResampler(AVChannelLayout& from, AVSampleFormat format, int rate, AudioFormat output,
                          std::vector<double> gains = {}) {
  AVChannelLayout to{};
  if (av_channel_layout_from_mask(&to, OutputSpeakers(output.channels)) < 0) return nullptr;
  SwrContext* resampler = nullptr;
  const int error =
      swr_alloc_set_opts2(&resampler, &to, AV_SAMPLE_FMT_FLT, output.sample_rate, &from, format, rate, 0, nullptr);
  ResamplerPtr owned(resampler);
  if (error < 0) return nullptr;
  if (gains.empty() && from.order == AV_CHANNEL_ORDER_UNSPEC) MixUnnamed(from.nb_channels, output.channels, gains);
  if (!gains.empty() && swr_set_matrix(owned.get(), gains.data(), from.nb_channels) < 0) return nullptr;
  if (swr_init(owned.get()) < 0) return nullptr;
  return owned;
}

}  // namespace

AudioConverter::AudioConverter(AudioFormat output) : output_(output) {}

AudioConverter::~AudioConverter() { av_channel_layout_uninit(&in_layout_); }

double AudioConverter::Duration(const AVFrame& frame) {
  return Playable(frame) ? static_cast<double>(frame.nb_samples) / frame.sample_rate : 0.0;
}

bool AudioConverter::Matches(const AVFrame& frame) const {
  return resampler_ && frame.format == in_format_ && frame.sample_rate == in_rate_ &&
         av_channel_layout_compare(&frame.ch_layout, &in_layout_) == 0;
}

bool AudioConverter::Rebuild(const AVFrame& frame) {
  resampler_.reset();
  av_channel_layout_uninit(&in_layout_);
  if (av_channel_layout_copy(&in_layout_, &frame.ch_layout) < 0) return false;
  in_format_ = static_cast<AVSampleFormat>(frame.format);
  in_rate_ = frame.sample_rate;
  AVChannelLayout mixed_layout = MixableLayout(in_layout_);
  // swresample's own gains, unless its mixer would leave speakers of the layout out.
  std::vector<double> completed_gains;
  bool completed = false;
  if (mixed_layout.order == AV_CHANNEL_ORDER_NATIVE &&
      !(NamedGains(mixed_layout.u.mask, output_.channels, completed_gains, completed) && completed))
    completed_gains.clear();
  resampler_ = NewResampler(mixed_layout, in_format_, in_rate_, output_, std::move(completed_gains));
  av_channel_layout_uninit(&mixed_layout);
  if (resampler_ || in_layout_.order == AV_CHANNEL_ORDER_UNSPEC) return resampler_ != nullptr;
  // Speakers in an order of the layout's own are mixed with swresample's gains for
  // them; what it cannot mix at all (an ambisonic layout, say) is played as channels
  // that name none rather than not at all.
  AVChannelLayout unnamed{};
  unnamed.order = AV_CHANNEL_ORDER_UNSPEC;
  unnamed.nb_channels = in_layout_.nb_channels;
  std::vector<double> gains;
  if (MixCustomOrder(in_layout_, output_.channels, gains)) {
    resampler_ = NewResampler(unnamed, in_format_, in_rate_, output_, std::move(gains));
    if (resampler_) return true;
  }
  AVChannelLayout fallback = MixableLayout(unnamed);
  resampler_ = NewResampler(fallback, in_format_, in_rate_, output_);
  av_channel_layout_uninit(&fallback);
  return resampler_ != nullptr;
}

bool AudioConverter::Emit(const std::uint8_t* const* input, int in_frames, double media_time, const Sink& sink) {
  const int room = swr_get_out_samples(resampler_.get(), in_frames);
  if (room <= 0) return true;
  std::vector<float> samples(static_cast<std::size_t>(room) * static_cast<std::size_t>(output_.channels));
  auto* output = reinterpret_cast<std::uint8_t*>(samples.data());
  const int converted = swr_convert(resampler_.get(), &output, room, const_cast<const std::uint8_t**>(input), in_frames);
  if (converted <= 0) return true;
  samples.resize(static_cast<std::size_t>(converted) * static_cast<std::size_t>(output_.channels));
  return sink(std::move(samples), media_time);
}

bool AudioConverter::Convert(const AVFrame& frame, double media_time, const Sink& sink) {
  if (!Playable(frame)) return true;
  if (!Matches(frame)) {
    // What the old resampler holds belongs before this frame.
    if (resampler_ && !Flush(media_time, sink)) return false;
    if (!Rebuild(frame)) return true;
  }
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const int channels = frame.ch_layout.nb_channels;
  const int planes = planar ? channels : 1;
  const std::size_t sample_bytes =
      static_cast<std::size_t>(av_get_bytes_per_sample(format)) * static_cast<std::size_t>(planar ? 1 : channels);
  const int slice = static_cast<int>(
      std::max<std::int64_t>(1, static_cast<std::int64_t>(kSliceFrames) * frame.sample_rate / output_.sample_rate));
  std::array<const std::uint8_t*, kMaxInputChannels> planes_at{};
  for (int done = 0; done < frame.nb_samples; done += slice) {
    const int count = std::min(slice, frame.nb_samples - done);
    for (int plane = 0; plane < planes; ++plane)
      planes_at[static_cast<std::size_t>(plane)] = frame.extended_data[plane] + static_cast<std::size_t>(done) * sample_bytes;
    if (!Emit(planes_at.data(), count, media_time + static_cast<double>(done) / frame.sample_rate, sink)) return false;
  }
  return true;
}

bool AudioConverter::Flush(double media_time, const Sink& sink) {
  if (!resampler_) return true;
  // What the resampler holds is its filter's delay, in input frames before media_time.
  const double held = static_cast<double>(swr_get_delay(resampler_.get(), output_.sample_rate)) / output_.sample_rate;
  return Emit(nullptr, 0, media_time - held, sink);
}

}  // namespace reel
