// The bodies of a session's threads.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/engine_error.h"
#include "audio/audio_converter.h"
#include "output/sdl_library.h"
#include "playback/decoder_threads.h"
#include "playback/engine_thread.h"
#include "playback/first_picture.h"
#include "playback/frame_schedule.h"
#include "playback/playback_report.h"
#include "playback/seek_landing.h"
#include "playback/session.h"
#include "video/picture_shape.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace reel {
namespace {

double Seconds(std::int64_t timestamp, AVRational time_base) {
  return static_cast<double>(timestamp) * av_q2d(time_base);
}

// How long a packet plays, for the reader's budget: 0 when the file does not say
// or says something no packet lasts.
double PacketSeconds(const AVPacket& packet, AVRational time_base) {
  if (packet.duration <= 0) return 0;
  const double seconds = Seconds(packet.duration, time_base);
  return std::isfinite(seconds) && seconds <= kMaxFrameDuration ? seconds : 0;
}

// "150 MiB", "64 KiB": a size to tell the host, rounded down.
std::string ByteCount(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  return bytes >= kKiB * kKiB ? std::to_string(bytes / (kKiB * kKiB)) + " MiB" : std::to_string(bytes / kKiB) + " KiB";
}

// How long the media lasts from its start, as far as its header tells.
double SpanSeconds(const MediaInfo& info) { return static_cast<double>(info.length_ms) / 1000.0; }

// Ogg times its sound in samples at the rate of the link they belong to, and FFmpeg
// keeps the first link's time base when a chained link changes the rate: such a
// stream's frames are timed by their own rate.
bool TimedByLinkRate(const AVFormatContext& format, const AVStream& stream) {
  return format.iformat != nullptr && std::string_view(format.iformat->name) == "ogg" && stream.time_base.num == 1 &&
         stream.time_base.den == stream.codecpar->sample_rate;
}

// A decoder may hand out a frame it could not finish (no picture, no size), or, from
// a stream that changes its size, one larger than any the engine accepts.
bool Whole(const AVFrame& frame) {
  return frame.data[0] != nullptr && frame.width > 0 && frame.height > 0 && frame.width <= kMaxPictureSide &&
         frame.height <= kMaxPictureSide;
}

std::optional<std::int64_t> Known(std::int64_t timestamp) {
  return timestamp != AV_NOPTS_VALUE ? std::optional(timestamp) : std::nullopt;
}

std::optional<double> KnownSeconds(std::int64_t timestamp, AVRational time_base) {
  return timestamp != AV_NOPTS_VALUE ? std::optional(Seconds(timestamp, time_base)) : std::nullopt;
}

// What became of a packet sent to a decoder.
enum class Fed {
  kTaken,    // the decoder took it
  kRefused,  // the decoder refused it: a damaged packet, or the end when it is over
  kStopped,  // the frames' taker stopped
};

// Sends one packet (null: the end) and hands each frame the decoder then has to
// take(frame), which returns false to stop. A decoder that still holds frames
// refuses a packet (EAGAIN) until they are taken: it is sent again, not lost.
template <class Take>
Fed Feed(AVCodecContext& decoder, const AVPacket* packet, FramePtr& frame, Take&& take) {
  const auto take_ready = [&] {
    while (avcodec_receive_frame(&decoder, frame.get()) == 0)
      if (!take(frame)) return false;
    return true;
  };
  int sent = avcodec_send_packet(&decoder, packet);
  if (!take_ready()) return Fed::kStopped;
  if (sent == AVERROR(EAGAIN)) {
    sent = avcodec_send_packet(&decoder, packet);
    if (!take_ready()) return Fed::kStopped;
  }
  return sent >= 0 ? Fed::kTaken : Fed::kRefused;
}

// Whether decoding goes on after a packet: a damaged packet is skipped (the decoder
// says so and goes on); a stopped taker, or an end the decoder refused, ends it.
bool GoesOn(Fed fed, const AVPacket* packet) { return fed == Fed::kTaken || (fed == Fed::kRefused && packet != nullptr); }

// A stream leaves the playback once this many packets in a row gave nothing to
// play: damaged beyond decoding, or audio that cannot be converted. Video allows
// more, for a run of damaged packets until the next keyframe.
constexpr int kAudioLeaveAfterPackets = 64;
constexpr int kVideoLeaveAfterPackets = 250;

// A frame this close before a seek's target is at it: its time and the target come
// from different sums of seconds.
constexpr double kAtTarget = 1e-6;
// An index that holds decoding times (no AVFMT_SEEK_TO_PTS) puts a keyframe up to a
// few frames before its picture's time where pictures are reordered: the file is
// sought that much before the target, so that the keyframe before it is found.
constexpr double kReorderedIndexLead = 3.0 / 23.0;

// The parameters a decoder was opened with, as it holds them; null when out of
// memory. A stream's own codecpar is the reader's: a demuxer may rewrite it while it
// reads, so the decoding threads never read it.
CodecParametersPtr ParametersOf(const AVCodecContext& decoder) {
  CodecParametersPtr parameters(avcodec_parameters_alloc());
  if (!parameters || avcodec_parameters_from_context(parameters.get(), &decoder) < 0) return nullptr;
  return parameters;
}

// A decoder of what 'like' decodes, with the given threads; null when it does not open.
CodecContextPtr OpenLike(const AVCodecContext& like, int threads) {
  const CodecParametersPtr parameters = ParametersOf(like);
  if (!parameters) return nullptr;
  CodecContextPtr fresh(avcodec_alloc_context3(like.codec));
  if (!fresh || avcodec_parameters_to_context(fresh.get(), parameters.get()) < 0) return nullptr;
  fresh->pkt_timebase = like.pkt_timebase;
  fresh->thread_count = threads;
  if (avcodec_open2(fresh.get(), like.codec, nullptr) < 0) return nullptr;
  return fresh;
}

// After a seek, a sound decoder starts over as a new one: a flushed one keeps what
// it leaves out only at the start (Opus's pre-skip, its resampler's delay) and gives
// the first sound later than a decoder that starts there. Flushed when no new one opens.
void RestartAudioDecoder(CodecContextPtr& decoder) {
  if (CodecContextPtr fresh = OpenLike(*decoder, 1)) {
    decoder = std::move(fresh);
    return;
  }
  avcodec_flush_buffers(decoder.get());
}

// At most this many of a new decoder's pictures wait for the old one's last.
constexpr std::size_t kMaxHandoverPictures = 4;
// Past as many packets as a decoder holds back for reordering that claim to be shown
// before the handover keyframe, the old decoder is drained there and the rest are the
// new one's.
constexpr int kMaxHandoverLeadingPictures = PictureTimes::kMaxReorderingDepth;

// Both ways FFmpeg seeks by time, to the keyframe at or before 'seconds' where the
// demuxer knows one.
int SeekByTime(AVFormatContext* format, double seconds) {
  const auto timestamp = static_cast<std::int64_t>(std::llround(seconds * AV_TIME_BASE));
  const int sought = avformat_seek_file(format, -1, std::numeric_limits<std::int64_t>::min(), timestamp, timestamp, 0);
  return sought >= 0 ? sought : av_seek_frame(format, -1, timestamp, AVSEEK_FLAG_BACKWARD);
}

}  // namespace

std::deque<PacketPtr> Session::SeekFile(double target, const ReadSoFar& read_so_far, std::uint64_t serial) {
  AVFormatContext* format = media_.format();
  const AVStream* video = media_.video_stream();
  const bool reordered = video != nullptr && video->codecpar->video_delay > 0 &&
                         (format->iformat->flags & AVFMT_SEEK_TO_PTS) == 0;
  // Never before the media's start: a demuxer with an index (AVI) finds no keyframe
  // there and refuses the seek. Targets are bounded by the length (at most 30 days):
  // the product fits, and the steps back below are at most a few dozen.
  double from = std::max(target - (reordered ? kReorderedIndexLead : 0), std::min(target, info_.start_seconds));
  int sought = SeekByTime(format, from);
  // Where keyframes are marked, the landing is checked for them (seek_landing.h);
  // in every file, for a landing past where the data ends.
  const bool keyframes_marked = read_so_far.video_keyframe && !video_left_.load();
  // A target before the first picture (where the sound starts earlier) is that
  // picture's: the file's first keyframe is not too late for it.
  const std::optional<double> video_start =
      video != nullptr ? KnownSeconds(video->start_time, video->time_base) : std::nullopt;
  const double landing_target = std::max(target, video_start.value_or(target));
  for (double back = kFirstLandingStepBack; sought >= 0; back *= 2) {
    std::deque<PacketPtr> landed;
    if (ReadLanding(SeekLanding(landing_target, keyframes_marked), landed) != SeekLanding::Verdict::kTooLate)
      return landed;
    if (stopping_.load() || packets_->serial() != serial) return {};
    // Even a seek to the start lands past its first keyframe: read it again from there.
    if (from <= info_.start_seconds) {
      sought = -1;
      break;
    }
    from = std::max(info_.start_seconds, from - back);
    sought = SeekByTime(format, from);
  }
  // A demuxer that cannot seek by time (a raw stream, which has no index) reads the
  // file again from its start, and the decoders skip to the target.
  if (sought < 0 && read_so_far.lowest_position && (format->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0 &&
      av_seek_frame(format, -1, *read_so_far.lowest_position, AVSEEK_FLAG_BYTE) >= 0)
    return {};
  // The decoders skip to the target from wherever the reading goes on.
  if (sought < 0 && !stopping_.load())
    PostError(REEL_ERROR_NOT_SEEKABLE, "cannot seek in " + Quoted(file_name_) + " (" + AvErrorText(sought) +
                                           "): playing on from where it was");
  return {};
}

SeekLanding::Verdict Session::ReadLanding(SeekLanding landing, std::deque<PacketPtr>& landed) {
  AVFormatContext* format = media_.format();
  SeekLanding::Verdict verdict = SeekLanding::Verdict::kReading;
  while (verdict == SeekLanding::Verdict::kReading) {
    PacketPtr packet = NewPacket();
    // The end (or a read error) is met again by the reading that follows.
    if (!packet || av_read_frame(format, packet.get()) < 0) return landing.AtEnd();
    const bool video = packet->stream_index == media_.video_index();
    if (!video && packet->stream_index != media_.audio_index()) continue;
    const AVRational time_base = format->streams[packet->stream_index]->time_base;
    const SeekLanding::Packet facts{video, (packet->flags & AV_PKT_FLAG_KEY) != 0,
                                    KnownSeconds(packet->pts, time_base), KnownSeconds(packet->dts, time_base),
                                    static_cast<std::size_t>(std::max(packet->size, 0))};
    verdict = landing.Take(facts);
    if (landing.Keeps(facts)) landed.push_back(std::move(packet));
  }
  return verdict;
}

void Session::ReadPackets() {
  AVFormatContext* format = media_.format();
  PacketPtr packet = NewPacket();
  std::uint64_t serial = 0;
  bool at_end = false;
  ReadSoFar read_so_far;
  std::deque<PacketPtr> landed;  // read after a seek, to learn where it landed; played first
  while (!stopping_.load()) {
    if (const std::uint64_t asked = packets_->serial(); asked != serial) {
      serial = asked;
      at_end = false;
      landed.clear();
      if (const std::optional<double> target = SeekTarget(serial)) landed = SeekFile(*target, read_so_far, serial);
      continue;
    }
    // At the end the reader stays for a seek back.
    if (at_end) {
      if (!packets_->WaitForSerialAfter(serial)) break;
      continue;
    }
    if (!packets_->WaitForRoom()) break;
    if (packets_->serial() != serial) continue;
    if (!landed.empty()) {
      packet = std::move(landed.front());
      landed.pop_front();
    } else if (av_read_frame(format, packet.get()) < 0) {
      // A read error ends the stream like its end does: what was read still plays.
      at_end = true;
      packets_->Finish(serial);
      continue;
    }
    if (packet->pos >= 0 && (!read_so_far.lowest_position || packet->pos < *read_so_far.lowest_position))
      read_so_far.lowest_position = packet->pos;
    int slot = -1;
    if (packet->stream_index == media_.video_index()) {
      slot = video_slot_;
      read_so_far.video_keyframe = read_so_far.video_keyframe || (packet->flags & AV_PKT_FLAG_KEY) != 0;
    }
    if (packet->stream_index == media_.audio_index()) slot = audio_slot_;
    if (slot < 0) {
      av_packet_unref(packet.get());
      continue;
    }
    if (packets_->CutShort(slot)) {  // it had not ended: its packets lie too far on
      LeaveCutShort(slot, serial);
      av_packet_unref(packet.get());
      continue;
    }
    const double seconds = PacketSeconds(*packet, format->streams[packet->stream_index]->time_base);
    if (!packets_->Push(slot, std::move(packet), seconds, serial)) break;
    packet = NewPacket();
  }
}

VideoStreamFacts VideoFactsOf(MediaFile& media) {
  return {av_guess_frame_rate(media.format(), media.video_stream(), nullptr), media.format()->bit_rate};
}

void Session::DecodeVideo(CodecContextPtr decoder, VideoStreamFacts facts) {
  const AVStream* stream = media_.video_stream();
  const AVRational rate = facts.frame_rate;
  const std::int64_t container_bit_rate = facts.container_bit_rate;
  const double frame_interval = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
  FrameTimeline timeline(info_.start_seconds, frame_interval, SpanSeconds(info_), &jumps_);
  PictureTimes times;
  FrameSkipping skipping;
  bool first_picture_seen = false;
  std::uint64_t serial = 0;
  std::optional<double> skip_before;  // after a seek: its target, before which nothing is passed on
  std::optional<double> reach;        // where the pictures decoded in this serial end
  const double timeline_interval = frame_interval > 0 ? frame_interval : 1.0 / 25;
  FramePtr frame = NewFrame();
  int fruitless = 0;  // packets in a row that gave no whole picture
  // The media time the first picture was shown at by a decoder of its own
  // (first_picture.h), up to which this decoder's own pictures are left out.
  std::optional<double> shown_first;
  // How busy this thread is decoding, to tell when its decoder falls behind.
  DecodingWork work;
  // Passes a decoded frame on; false once the frame queue closed.
  const auto pass_on = [&](FramePtr& decoded) {
    skipping.Received();
    const std::optional<std::int64_t> time =
        times.Received(Known(decoded->best_effort_timestamp), Known(decoded->pts), decoder->has_b_frames);
    fruitless = 0;
    if (!Whole(*decoded)) {
      av_frame_unref(decoded.get());
      ++frames_dropped_;
      return true;
    }
    // The shape to show it at: the container's aspect ratio where it gives one, else the picture's own.
    decoded->sample_aspect_ratio =
        av_guess_sample_aspect_ratio(media_.format(), const_cast<AVStream*>(stream), decoded.get());
    const std::optional<double> stamp = time ? std::optional(Seconds(*time, stream->time_base)) : std::nullopt;
    const FrameTimeline::Timed timed = timeline.Next(stamp, Seconds(FrameDuration(*decoded), stream->time_base));
    reach = std::max(reach.value_or(timed.time + timed.duration), timed.time + timed.duration);
    if (skip_before && timed.time < *skip_before - kAtTarget) {
      av_frame_unref(decoded.get());  // decoded for the frames after it, not shown
      return true;
    }
    if (shown_first) {
      // This decoder's copy of the first picture, or one it gave out before it (a
      // leading picture of an open GOP): shown already, or never to be.
      const bool shown_already = timed.time <= *shown_first + kDueSlack;
      if (shown_already) {
        if (!first_picture_seen) StartMediaAt(timed.time, serial);
        first_picture_seen = true;
        if (timed.time >= *shown_first - kDueSlack) shown_first.reset();
        av_frame_unref(decoded.get());
        return true;
      }
      shown_first.reset();
    }
    // Behind the clock, the decoder leaves out the frames no other frame needs, so
    // that it catches up rather than showing the pictures ever later.
    const bool behind = clock_.Running() && timed.time + kDropLateness < clock_.Now();
    const std::uint64_t left_out = skipping.Behind(behind);
    times.LeftOut(left_out);
    frames_dropped_ += left_out;
    decoder->skip_frame = skipping.active() ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    if (!first_picture_seen) StartMediaAt(timed.time, serial);
    first_picture_seen = true;
    const auto waiting_since = std::chrono::steady_clock::now();
    const bool pushed = frames_.Push(TimedFrame{std::move(decoded), timed.time, timed.duration, serial}, serial);
    work.Waited(std::chrono::steady_clock::now() - waiting_since);
    if (!pushed) return false;
    MarkReady(&Session::picture_ready_, serial);
    Wake();
    decoded = NewFrame();
    return true;
  };
  // On the way to a seek's target, a picture that is shown before it and that no
  // other picture refers to need not be decoded at all. Told by the packet's own time,
  // where the pictures carry one and no jump moved the timeline (and not where the
  // pictures are timed by decoding order, which a picture left out would shift).
  const auto before_target = [&](const AVPacket& packet) {
    return skip_before && packet.pts != AV_NOPTS_VALUE && !jumps_.MovedReach() && !times.ByDecodingOrder() &&
           Seconds(packet.pts, stream->time_base) + timeline_interval < *skip_before - kAtTarget;
  };
  bool first_packet = true;
  // A decoder of more threads taking over at a keyframe. Both are given the packets
  // from the keyframe on, until both have given out a picture of the same time: the
  // old one passes its pictures on up to the new one's first (a keyframe that is no
  // clean entry point, a recovery point, gives the new one its first whole picture
  // only some frames later), or the new one gives out one the old one has passed on
  // already. The new one's pictures before the keyframe's time are dropped (an open
  // GOP's leading pictures, which refer to pictures it never had), its later ones
  // wait until then. Pictures come out of each decoder in order, so each picture is
  // shown once, in order, from the decoder that has it whole.
  struct Handover {
    CodecContextPtr next;
    std::int64_t from = 0;  // the keyframe's time, in the stream's time base
    bool old_done = false;
    std::deque<FramePtr> waiting;
    int leading = 0;  // packets given to both that claim to come before the keyframe
    bool ends_catch_up = false;  // next is the stream's own decoder, back from a seek's catch-up
  };
  std::optional<Handover> handover;
  // The latest time a decoder that was handed over from passed on: its successor's
  // pictures up to it are shown already (a successor of more frame delay, or one
  // taking over after the old one was drained, gives them out later). Until the
  // first of its pictures past it.
  std::optional<std::int64_t> passed_until;
  const auto pass_on_once = [&](FramePtr& decoded) {
    if (passed_until && decoded->best_effort_timestamp != AV_NOPTS_VALUE) {
      if (decoded->best_effort_timestamp <= *passed_until) {
        av_frame_unref(decoded.get());
        return true;
      }
      passed_until.reset();
    }
    return pass_on(decoded);
  };
  // After a seek, while a decoder of more frame threads decodes the way from its
  // keyframe to the target (SeekCatchUpThreads): the stream's own decoder, flushed,
  // which takes over at the next keyframe through a handover.
  CodecContextPtr catch_up_resumes;
  bool at_seek_keyframe = false;  // the next packet is the first after a seek
  FramePtr next_frame = NewFrame();
  // The time of the new decoder's first picture that waits, if it has one.
  const auto first_waiting = [&]() -> std::optional<std::int64_t> {
    for (const FramePtr& picture : handover->waiting)
      if (picture->best_effort_timestamp != AV_NOPTS_VALUE) return picture->best_effort_timestamp;
    return std::nullopt;
  };
  const auto take_old = [&](FramePtr& decoded) {
    const std::int64_t time = decoded->best_effort_timestamp;
    const std::optional<std::int64_t> new_first = first_waiting();
    if (handover->old_done || (time != AV_NOPTS_VALUE && new_first && time >= *new_first)) {
      handover->old_done = true;  // the new decoder has this one and all after it
      av_frame_unref(decoded.get());
      return true;
    }
    const bool going = pass_on_once(decoded);
    if (time != AV_NOPTS_VALUE) passed_until = std::max(passed_until.value_or(time), time);
    return going;
  };
  const auto take_new = [&](FramePtr& decoded) {
    const std::int64_t time = decoded->best_effort_timestamp;
    if (time != AV_NOPTS_VALUE && passed_until && time <= *passed_until) {
      handover->old_done = true;  // both have given out this time: the rest is the new one's
      av_frame_unref(decoded.get());
    } else if (time != AV_NOPTS_VALUE && time < handover->from) {
      av_frame_unref(decoded.get());
    } else {
      handover->waiting.push_back(std::move(decoded));
      decoded = NewFrame();
    }
    return true;
  };
  const auto hand_over = [&] {
    decoder = std::move(handover->next);
    std::deque<FramePtr> waiting = std::move(handover->waiting);
    handover.reset();
    for (FramePtr& picture : waiting)
      if (!pass_on_once(picture)) return false;
    return true;
  };
  // Sends one packet (null: the end) to both decoders of a hand-over.
  const auto feed_both = [&](const AVPacket* packet) {
    if (Feed(*decoder, packet, frame, take_old) == Fed::kStopped) return Fed::kStopped;
    const Fed fed = Feed(*handover->next, packet, next_frame, take_new);
    const bool leading = packet != nullptr && packet->pts != AV_NOPTS_VALUE && packet->pts < handover->from;
    if (leading) ++handover->leading;
    // The old decoder is drained where it holds back more than a few of the new
    // one's pictures (each a picture's memory), where a file claims more leading
    // pictures than a decoder may hold back, and at the end.
    if (!handover->old_done && (packet == nullptr || handover->waiting.size() > kMaxHandoverPictures ||
                                handover->leading > kMaxHandoverLeadingPictures)) {
      if (Feed(*decoder, nullptr, frame, take_old) == Fed::kStopped) return Fed::kStopped;
      handover->old_done = true;
    }
    if (handover->old_done && !hand_over()) return Fed::kStopped;
    return fed;
  };
  // Sends one packet (null: the end); false when decoding cannot go on.
  const auto decode = [&](AVPacket* packet) {
    const auto start = std::chrono::steady_clock::now();
    if (packet != nullptr && !skipping.active())
      decoder->skip_frame = before_target(*packet) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    // A stream timed by decoding order has no presentation times of its own: the
    // packet's place there carries its mark, which its picture brings back.
    if (packet != nullptr)
      if (const std::optional<std::int64_t> mark = times.Sent(Known(packet->pts), Known(packet->dts)))
        packet->pts = *mark;
    const Fed fed = handover ? feed_both(packet) : Feed(*decoder, packet, frame, pass_on_once);
    if (fed == Fed::kTaken && packet != nullptr) skipping.Sent();
    if (fed == Fed::kRefused && packet != nullptr) times.Refused();
    // Where the stream tells no frame rate, the packet's own duration is its media time.
    if (packet != nullptr)
      work.Decoded(std::chrono::steady_clock::now() - start,
                   frame_interval > 0 ? frame_interval : PacketSeconds(*packet, stream->time_base));
    return GoesOn(fed, packet);
  };
  // At a keyframe after the first: more threads where this one's work says the
  // decoder falls behind.
  int keyframes = 0;
  bool decoded_any = false;
  // Not where pictures are timed by decoding order: a hand-over tells the decoders'
  // pictures apart by their own times, and theirs are marks.
  const auto at_keyframe = [&](const AVPacket& packet) {
    if ((packet.flags & AV_PKT_FLAG_KEY) == 0 || packet.pts == AV_NOPTS_VALUE || handover || times.ByDecodingOrder())
      return;
    if (catch_up_resumes) {  // the seek's catch-up has decoded its group of pictures
      handover.emplace();
      handover->next = std::move(catch_up_resumes);
      handover->from = packet.pts;
      handover->ends_catch_up = true;
      work = DecodingWork();  // the catch-up's work says nothing of the stream's decoder
      return;
    }
    ++keyframes;
    int threads = ThreadsToKeepUp(decoder->thread_count, work.BusyShare(), av_cpu_count());
    if (thread_choice_) threads = thread_choice_(threads, keyframes);
    work = DecodingWork();
    if (threads <= decoder->thread_count) return;
    CodecContextPtr next = OpenLike(*decoder, threads);
    if (!next) return;
    handover.emplace();
    handover->next = std::move(next);
    handover->from = packet.pts;
  };
  const std::int64_t interval = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), stream->time_base) : 0;
  LeadingPackets leading(interval, av_rescale_q(static_cast<std::int64_t>(kMaxFrameDuration), AVRational{1, 1},
                                                stream->time_base));
  const auto decode_all = [&](std::vector<PacketPtr> now) {
    for (PacketPtr& packet : now) {
      if (decoded_any && !(catch_up_resumes && at_seek_keyframe)) at_keyframe(*packet);
      decoded_any = true;
      at_seek_keyframe = false;
      if (!decode(packet.get())) return false;
    }
    return true;
  };
  // The one-shot decoder's picture goes through what this decoder's first would.
  const auto show_first = [this, stream, frame_interval](FramePtr picture) -> std::optional<double> {
    if (!Whole(*picture)) return std::nullopt;
    picture->sample_aspect_ratio =
        av_guess_sample_aspect_ratio(media_.format(), const_cast<AVStream*>(stream), picture.get());
    const std::optional<double> stamp = KnownSeconds(picture->best_effort_timestamp, stream->time_base);
    FrameTimeline first_timeline(info_.start_seconds, frame_interval, SpanSeconds(info_));
    const FrameTimeline::Timed timed = first_timeline.Next(stamp, Seconds(FrameDuration(*picture), stream->time_base));
    StartMediaAt(timed.time, 0);
    // Of the playback's start (serial 0): a seek before it is out drops it.
    if (!frames_.Push(TimedFrame{std::move(picture), timed.time, timed.duration, 0}, 0)) return std::nullopt;
    // Not ready to start the clock yet: the frames after it come from the stream's
    // decoder, whose threads may not have the next one for a while.
    Wake();
    return timed.time;
  };
  const auto decode_batch = [&](std::vector<PacketPtr> now) {
    if (first_packet && serial == 0 && !now.empty()) {
      first_packet = false;
      if (FirstPicture::Worthwhile(*decoder, *now.front())) {
        FirstPicture first_picture(*decoder, *now.front(), show_first);
        // The stream's decoder starts once the keyframe's cost on one thread is
        // known, with the fewest threads that keep up: it has decoded nothing yet,
        // so a decoder with other threads starts at the same keyframe in its place.
        shown_first = first_picture.Wait();
        const KeyframeCost keyframe{first_picture.decode_seconds(), std::int64_t{now.front()->size} * 8};
        const CodecParametersPtr parameters = ParametersOf(*decoder);
        int threads = parameters ? DecoderThreadsFromKeyframe(DemandOf(*parameters, rate, container_bit_rate),
                                                              keyframe, av_cpu_count())
                                 : decoder->thread_count;
        if (thread_choice_) threads = thread_choice_(threads, 0);
        if (threads != decoder->thread_count)
          if (CodecContextPtr fresh = OpenLike(*decoder, threads)) decoder = std::move(fresh);
      }
    }
    return decode_all(std::move(now));
  };
  // The end of a serial's packets: what the decoder holds comes out.
  const auto finish = [&](bool going) {
    if (going) going = decode_batch(leading.Release(serial));
    if (going && !stopping_.load()) decode(nullptr);
    frames_dropped_ += skipping.Behind(false);
    TellReach(&Session::video_reach_, reach, serial);
    frames_.Finish(serial);
    MarkReady(&Session::picture_ready_, serial);
    Wake();
  };
  for (;;) {
    std::optional<PacketQueues::Taken> taken = packets_->Take(video_slot_);
    if (!taken) break;
    if (taken->serial != serial) {  // a seek: decoding starts over at its keyframe
      serial = taken->serial;
      shown_first.reset();
      // The stream's own decoder goes on from the seek's keyframe; a catch-up goes.
      if (handover && handover->ends_catch_up) decoder = std::move(handover->next);
      handover.reset();
      passed_until.reset();
      if (catch_up_resumes) decoder = std::move(catch_up_resumes);
      work = DecodingWork();
      avcodec_flush_buffers(decoder.get());
      timeline = FrameTimeline(info_.start_seconds, frame_interval, SpanSeconds(info_), &jumps_);
      times = PictureTimes();
      skipping = FrameSkipping();
      decoder->skip_frame = AVDISCARD_DEFAULT;
      skip_before = SeekTarget(serial);
      reach.reset();
      fruitless = 0;
      const int catch_up_threads =
          skip_before ? SeekCatchUpThreads(decoder->thread_count,
                                           (decoder->codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) != 0,
                                           av_cpu_count())
                      : 0;
      if (catch_up_threads > 0)
        if (CodecContextPtr catch_up = OpenLike(*decoder, catch_up_threads)) {
          catch_up_resumes = std::exchange(decoder, std::move(catch_up));
          at_seek_keyframe = true;
        }
    }
    if (!taken->packet) {
      finish(true);
      continue;  // a seek may come back
    }
    ++fruitless;
    if (!decode_batch(leading.Take(std::move(taken->packet), serial))) {
      finish(false);
      return;
    }
    if (fruitless >= kVideoLeaveAfterPackets && frames_presented_.load() == 0) {
      Leave("video", std::to_string(fruitless) + " packets in a row gave no picture");
      return;
    }
  }
  finish(false);
}

void Session::DecodeAudio(CodecContextPtr decoder) {
  const AVStream* stream = media_.audio_stream();
  const auto channels = static_cast<std::size_t>(audio_buffer_->channels());
  const int out_rate = audio_buffer_->sample_rate();
  const auto start_frames = static_cast<std::size_t>(out_rate * kAudioStartSeconds);
  std::optional<AudioConverter> converter;
  converter.emplace(AudioFormat{audio_buffer_->channels(), out_rate});
  std::size_t queued_frames = 0;
  int fruitless = 0;  // packets in a row that gave no sample
  std::uint64_t serial = 0;
  std::optional<double> trim_before;  // after a seek: its target, until the first sound at it
  std::optional<double> reach;        // where the sound decoded in this serial ends
  // Where the sound began when played from the start: what the decoder leaves out
  // there (an encoder's priming, as the file asks) it leaves out only then.
  std::optional<double> first_sound;
  const AudioConverter::Sink queue = [&](std::vector<float> samples, double time) {
    std::size_t frames = samples.size() / channels;
    if (frames > 0) fruitless = 0;
    if (frames > 0) {
      const double end = time + static_cast<double>(frames) / out_rate;
      reach = std::max(reach.value_or(end), end);
    }
    if (serial == 0 && !first_sound && frames > 0) first_sound = time;
    if (trim_before) {
      // Samples before the target are decoded, not played; the frame across it is cut there.
      const auto before = static_cast<double>(std::llround((*trim_before - time) * out_rate));
      if (before >= static_cast<double>(frames)) return true;
      if (before > 0) {
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(before) * channels));
        time += before / out_rate;
        frames = samples.size() / channels;
      }
      trim_before.reset();
    }
    if (!audio_buffer_->Push(std::move(samples), time, serial)) return false;
    queued_frames += frames;
    if (queued_frames >= start_frames) MarkReady(&Session::sound_ready_, serial);
    return true;
  };
  // Audio timestamps are taken as the pictures' are: a lone wild one is put in its
  // place, a jump that the frames after it confirm is crossed, a hole is kept.
  FrameTimeline timeline(info_.start_seconds, 0, SpanSeconds(info_), &jumps_);
  const bool timed_by_link_rate = TimedByLinkRate(*media_.format(), *stream);
  double next_time = info_.start_seconds;
  FramePtr frame = NewFrame();
  const auto convert = [&](FramePtr& decoded) {
    const double duration = AudioConverter::Duration(*decoded);
    bool queued = true;
    if (duration > 0) {
      const std::optional<double> stamp = KnownSeconds(
          decoded->best_effort_timestamp, timed_by_link_rate ? AVRational{1, decoded->sample_rate} : stream->time_base);
      const double time = timeline.Next(stamp, duration).time;
      queued = converter->Convert(*decoded, time, queue);
      next_time = time + duration;
    }
    av_frame_unref(decoded.get());
    return queued;
  };
  const auto decode = [&](const AVPacket* packet) {
    return GoesOn(Feed(*decoder, packet, frame, convert), packet);
  };
  const auto finish = [&](bool going) {
    if (going && !stopping_.load()) {
      decode(nullptr);
      converter->Flush(next_time, queue);
    }
    TellReach(&Session::sound_reach_, reach, serial);
    audio_buffer_->Finish(serial);
    MarkReady(&Session::sound_ready_, serial);
  };
  // While this waits for packets: whether the playback waits for them too. Its clock
  // waits for a serial's first sound until enough of it is queued (none yet of a
  // serial this has not seen), and stands at the end of what was heard once the
  // output ran dry.
  const PacketQueues::Stalled stalled = [&](std::uint64_t current) {
    if (current != serial || queued_frames < start_frames) return true;
    return audio_buffer_->Dry(current);
  };
  for (;;) {
    std::optional<PacketQueues::Taken> taken = packets_->Take(audio_slot_, &stalled);
    if (!taken) break;
    if (taken->serial != serial) {  // a seek: decoding starts over where the reader sought
      serial = taken->serial;
      RestartAudioDecoder(decoder);
      converter.emplace(AudioFormat{audio_buffer_->channels(), out_rate});
      timeline = FrameTimeline(info_.start_seconds, 0, SpanSeconds(info_), &jumps_);
      trim_before = SeekTarget(serial);
      reach.reset();
      if (trim_before && first_sound) trim_before = std::max(*trim_before, *first_sound);
      next_time = trim_before.value_or(info_.start_seconds);
      queued_frames = 0;
      fruitless = 0;
    }
    if (!taken->packet) {
      finish(true);
      continue;  // a seek may come back
    }
    ++fruitless;
    if (!decode(taken->packet.get())) {
      finish(false);
      return;
    }
    if (fruitless >= kAudioLeaveAfterPackets) {
      Leave("audio", std::to_string(fruitless) + " packets in a row gave no sound that can be played");
      return;
    }
  }
  finish(false);
}

// The presenter's thread from start to end: the output, the wait for the start,
// the frames, the teardown. A failure while presenting still tears down (the
// port must refuse the callers' requests, or they would wait for ever).
void Session::Present(std::unique_ptr<VideoOutput> output, bool may_hand_over) {
  bool go = false;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ || stop_; });
    go = !stop_;
  }
  Screen screen{std::nullopt, info_.start_seconds, std::nullopt};
  screen.keeps_shown = may_hand_over;
  bool handed_over = false;
  try {
    if (go) handed_over = PresentUntilTheEnd(output.get(), screen, may_hand_over);
  } catch (...) {
    Fail("presenting", FailureReason(std::current_exception()));
  }
  // The window's thread presents from here on, and tears down at the end.
  if (handed_over) return;
  EndPresenting(std::move(output));
}

// The null presenter hands its screen over at its next turn; the window shows the
// picture on screen at once and goes on from there, as though it had been there
// all along (the host's full-screen choice too).
void Session::PresentLate(std::unique_ptr<VideoOutput> window) {
  std::optional<Screen> screen;
  {
    std::unique_lock lock(mutex_);
    late_window_ = true;
    Changed();
    changed_.wait(lock, [&] { return handed_screen_ || stop_ || ended_; });
    screen = std::exchange(handed_screen_, std::nullopt);
  }
  // Over before the window came: it goes unused, on this thread.
  if (!screen) return;
  window_shown_.store(true);
  port_->ServeByPresenter();
  // Drawn again, not presented: it was counted when the null output took it.
  if (screen->shown) window->Present(*screen->shown);
  screen->keeps_shown = false;
  screen->shown.reset();
  try {
    PresentUntilTheEnd(window.get(), *screen, false);
  } catch (...) {
    Fail("presenting", FailureReason(std::current_exception()));
  }
  EndPresenting(std::move(window));
}

void Session::KeepShown(Screen& screen, FramePtr& frame, bool shown) {
  if (screen.keeps_shown && shown) screen.shown = std::move(frame);
}

// Presents until the media ends, the session stops or the viewer closes the window,
// or (may_hand_over) a window that opened late takes over.
bool Session::PresentUntilTheEnd(VideoOutput* output, Screen& screen, bool may_hand_over) {
  const std::optional<std::chrono::milliseconds> service = output ? output->ServiceInterval() : std::nullopt;
  bool viewer_closed = false;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (may_hand_over && late_window_) {
      handed_screen_ = std::move(screen);
      Changed();
      return true;
    }
    const std::uint64_t seen = generation_;
    if (StartPictureOutLocked()) MarkOut(&Session::picture_out_);
    if (output) {
      lock.unlock();
      viewer_closed = !output->Service();
      if (!viewer_closed && !screen.next) screen.next = frames_.TakeHeld();
      lock.lock();
      if (viewer_closed || stop_) break;
    }
    if (output && ServeSeek(output, screen, lock)) continue;
    // The wait is reckoned from the time read before the clock is: time that moves on
    // between the two readings (a host's step) would put the deadline that much past
    // the picture's time, and the presenter would wait on with the picture due.
    const double reckoned_from = time_->Now();
    std::optional<double> wait;  // seconds; none: until woken (or kMaxWait)
    // The first picture is shown as soon as it is there (the one-shot decoder's,
    // first_picture.h); the clock starts once the stream's decoder has the next.
    if (!video_done_ && !paused_ && (clock_.Started() || frames_presented_.load() == 0) && screen.seek_shown) {
      bool handled = false;
      wait = ServeScreen(output, screen, lock, handled);
      if (handled) continue;
    }
    if (video_done_ && audio_done_) {
      EndLocked();
      break;
    }
    double timeout = wait.value_or(kMaxWait);
    if (service) timeout = std::min(timeout, std::chrono::duration<double>(*service).count());
    const double deadline = reckoned_from + timeout;
    presenter_waits_until_ = WaitsUntil(screen);
    while (generation_ == seen && !time_->Reached(deadline)) time_->WaitUntil(changed_, lock, deadline);
    presenter_waits_until_.reset();
  }
  // Closing the window ends the playback as its end would.
  if (viewer_closed && !stop_) EndLocked();
  return false;
}

// A first picture shown before the clock runs is out for the host once it does. Only
// at the start: a seek's picture is out once ServeSeek has shown it, though the clock
// may start as soon as it is decoded.
bool Session::StartPictureOutLocked() const {
  return serial_ == 0 && !picture_out_ && frames_presented_.load() > 0 && clock_.Started();
}

// With the lock held, as the presenter waits: what for (presenter_waits_until_).
std::optional<double> Session::WaitsUntil(const Screen& screen) const {
  if (video_done_ || paused_ || !clock_.Started()) return std::numeric_limits<double>::infinity();
  if (screen.next) return screen.next->media_time;
  if (frames_.Drained()) return screen.shown_until;
  return std::nullopt;
}

// With the lock held: shows or skips the waiting frame once it is due (handled then
// says so; the lock was let go meanwhile), or notices the end of the video. Returns
// how long to wait before looking again; none: until woken.
std::optional<double> Session::ServeScreen(VideoOutput* output, Screen& screen, std::unique_lock<std::mutex>& lock,
                                           bool& handled) {
  const double now = clock_.Now();
  if (!screen.next) {
    if (!frames_.Drained()) return std::nullopt;
    // No picture came at all (the video was cut before its first): none will in this
    // serial, so the pictures are out, as ServeSeek has it after a seek.
    if (!picture_out_ && frames_presented_.load() == 0) MarkOut(&Session::picture_out_);
    // The last frame stays on screen for its duration.
    if (now >= screen.shown_until) {
      video_done_ = true;
      return std::nullopt;
    }
    return BoundedWait(screen.shown_until - now);
  }
  const TimedFrame& frame = *screen.next;
  const double picture_age =
      screen.last_presented ? now - *screen.last_presented : std::numeric_limits<double>::infinity();
  const FrameDecision decision = ScheduleFrame(frame.media_time - now, picture_age);
  if (decision.action == FrameAction::kWait) return decision.wait;
  lock.unlock();
  std::optional<PictureSize> resized;
  const bool present = decision.action == FrameAction::kPresent;
  if (present) {
    resized = ShowFrame(output, frame);
    if (now - frame.media_time > frame.duration) ++frames_late_;
    screen.last_presented = now;
  } else {
    ++frames_dropped_;
  }
  KeepShown(screen, screen.next->frame, present);
  lock.lock();
  TellSize(resized);
  if (StartPictureOutLocked()) MarkOut(&Session::picture_out_);
  // A frame skipped for being absurdly early says nothing about when the video ends.
  const double end = frame.media_time + frame.duration;
  if (end - now <= kMaxLead) screen.shown_until = std::max(screen.shown_until, end);
  screen.next.reset();
  handled = true;
  return std::nullopt;
}

std::optional<PictureSize> Session::ShowFrame(VideoOutput* output, const TimedFrame& frame) {
  // Counted by the output (a window counts what it drew), across a hand-over to a late window.
  const std::uint64_t before = output->frames_presented();
  output->Present(*frame.frame);
  if (picture_tap_) picture_tap_(*frame.frame, frame.media_time - origin_.load(), frame.serial);
  const PictureSize shown = DisplaySize(*frame.frame, info_.orientation);
  const bool resized = KeepShownSize(shown);
  if ((frames_presented_ += output->frames_presented() - before) == 1) ReportFirstPicture();
  if (!resized) return std::nullopt;
  return shown;
}

// Before "playing" when the first picture already differs from the header, and
// never after the playback's last event.
void Session::TellSize(const std::optional<PictureSize>& size) {
  if (size) PostVideoSizeLocked(*size);
}

// With the lock held: after a seek, what waited for the old position goes, and the
// first picture at the target is shown as soon as it is decoded, whatever the clock
// (paused too). True when it did something (the lock was let go meanwhile).
bool Session::ServeSeek(VideoOutput* output, Screen& screen, std::unique_lock<std::mutex>& lock) {
  if (screen.serial != serial_) {
    if (screen.next && screen.next->serial != serial_) screen.next.reset();
    screen.shown_until = seek_target_;
    screen.last_presented.reset();
    screen.serial = serial_;
    screen.seek_shown = video_left_.load();
  }
  if (screen.seek_shown) return false;
  while (!screen.next) {
    screen.next = frames_.TakeHeld();
    if (!screen.next) break;
    if (screen.next->serial != serial_) screen.next.reset();
  }
  if (!screen.next) {
    if (!frames_.Drained()) return false;
    // Sought beyond the last picture: the video is over.
    screen.seek_shown = true;
    video_done_ = true;
    MarkOut(&Session::picture_out_);
    Changed();
    return true;
  }
  const std::uint64_t serial = serial_;
  TimedFrame frame = std::move(*screen.next);
  screen.next.reset();
  lock.unlock();
  const std::optional<PictureSize> resized = ShowFrame(output, frame);
  KeepShown(screen, frame.frame, true);
  lock.lock();
  TellSize(resized);
  if (serial != serial_) return true;
  screen.seek_shown = true;
  screen.last_presented = clock_.Now();
  screen.shown_until = std::max(screen.shown_until, frame.media_time + frame.duration);
  MarkOut(&Session::picture_out_);
  return true;
}

// The output goes on this thread, which made it; the port refuses requests from then on.
void Session::EndPresenting(std::unique_ptr<VideoOutput> output) {
  if (info_.has_video) ReportFrames(frames_presented_.load(), frames_late_.load(), frames_dropped_.load());
  port_->Close();
  output.reset();
  bool release = false;
  {
    std::lock_guard lock(mutex_);
    release = started_ && (ended_ || failed_);
  }
  // An ended or failed session lets its audio device go at once; a stopped one does so
  // itself, and so does one that failed while the constructor was still using it.
  if (release) Release();
}

}  // namespace reel

namespace reel {

void Session::LeaveCutShort(int slot, std::uint64_t serial) {
  const bool audio = slot == audio_slot_;
  Leave(audio ? "audio" : "video",
        "it lies more than " + ByteCount(packets_->budget().starved_bytes) + " further on in the file than the " +
            (audio ? "video" : "audio") + " played beside it",
        serial);
}

void Session::Leave(const char* stream, const std::string& reason, std::optional<std::uint64_t> cut_in) {
  const bool audio = std::string(stream) == "audio";
  const int slot = audio ? audio_slot_ : video_slot_;
  const std::string message = StreamLeftText(stream, reason);
  // All under mutex_, which a seek holds while it flushes the queues and the buffers:
  // no seek comes between the stream's leaving and its end, which is told in the
  // serial its buffer is at; and a cut that a seek lifted leaves nothing.
  std::lock_guard lock(mutex_);
  if (cut_in) {
    if (!packets_->CloseIfCut(slot, *cut_in)) return;
  } else {
    packets_->Close(slot);
  }
  (audio ? audio_left_ : video_left_).store(true);
  // Told before the playback goes on without it, so the host hears it before "playing".
  PostErrorLocked(REEL_ERROR_NOT_MEDIA, message);
  if (audio) {
    // Released too (after a seek it holds its reader until cued, which a stream gone
    // never is): the output meets its end, so the sound counts as heard and ended.
    audio_buffer_->Finish(serial_);
    audio_buffer_->Release(serial_);
    sound_ready_ = true;
  } else {
    frames_.Finish(serial_);
    picture_ready_ = true;
    MarkOut(&Session::picture_out_);
  }
  if (picture_ready_ && sound_ready_) CueLocked();
  Changed();
}

}  // namespace reel
