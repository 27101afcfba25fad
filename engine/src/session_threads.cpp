// The bodies of a session's threads.
#include <algorithm>
#include <chrono>
#include <vector>

#include "audio_converter.h"
#include "sdl_library.h"
#include "session.h"

namespace reel {
namespace {

// A frame this late is skipped when the next one is already waiting.
constexpr double kDropLateness = 0.1;

// A timestamp counts units of the stream's time base: 180000 at 1/90000 is 2.0 seconds.
double Seconds(std::int64_t timestamp, AVRational time_base) {
  return static_cast<double>(timestamp) * av_q2d(time_base);
}

}  // namespace

// Sorts the file's packets into the two streams' queues until the file ends, a read fails,
// stopping_ is set or a queue refuses a packet.
void Session::ReadPackets() {
  AVFormatContext* format = media_.format();
  PacketPtr packet = NewPacket();
  // A read error ends the stream like its end does: what was read still plays.
  while (!stopping_.load() && av_read_frame(format, packet.get()) >= 0) {
    BoundedQueue<PacketPtr>* queue = nullptr;
    if (packet->stream_index == media_.video_index()) queue = &video_packets_;
    if (packet->stream_index == media_.audio_index()) queue = &audio_packets_;
    // Packets of other streams are emptied here, because the same packet object goes straight back
    // to av_read_frame.
    if (queue == nullptr) {
      av_packet_unref(packet.get());
      continue;
    }
    if (!queue->Push(std::move(packet))) break;
    packet = NewPacket();
  }
  // Both ways out of the loop come here: without Finish a decoder would go on waiting in Pop for
  // packets that never come.
  video_packets_.Finish();
  audio_packets_.Finish();
}

void Session::DecodeVideo(CodecContextPtr decoder) {
  const AVStream* stream = media_.video_stream();
  const AVRational rate = av_guess_frame_rate(media_.format(), const_cast<AVStream*>(stream), nullptr);
  // 25 frames a second gives 0.04 s; an unknown rate gets the same 0.04.
  const double default_duration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
  double next_time = info_.start_seconds;
  FramePtr frame = NewFrame();
  // Sends one packet (null: the end) and passes on every frame it completes.
  const auto decode = [&](const AVPacket* packet) {
    // A refused packet does not stop the stream; only a refused end marker does. The loop below
    // empties the decoder each time, so it has room for the next packet.
    if (avcodec_send_packet(decoder.get(), packet) < 0 && packet == nullptr) return false;
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      // A frame without a timestamp follows its predecessor: after one at 2.00 lasting 0.04 it
      // gets 2.04.
      const double time =
          frame->best_effort_timestamp != AV_NOPTS_VALUE ? Seconds(frame->best_effort_timestamp, stream->time_base) : next_time;
      const double duration = FrameDuration(*frame) > 0 ? Seconds(FrameDuration(*frame), stream->time_base) : default_duration;
      next_time = time + duration;
      if (!frames_.Push(TimedFrame{std::move(frame), time, duration})) return false;
      // Marked only after the push, so the first picture is already queued when the start goes
      // ahead. Wake is for a presenter that found the queue empty and went to sleep.
      MarkReady(&Session::picture_ready_);
      Wake();
      frame = NewFrame();
    }
    return true;
  };
  bool going = true;
  while (going) {
    std::optional<PacketPtr> packet = video_packets_.Pop();
    if (!packet) break;
    going = decode(packet->get());  // a damaged packet is skipped: the decoder says so and goes on
  }
  // The null packet brings out the frames the decoder still holds back. It is pointless once the
  // queue has refused a frame or the session is stopping.
  if (going && !stopping_.load()) decode(nullptr);
  frames_.Finish();
  // Repeated for a stream that gave no frame at all, which would otherwise hold up the start for
  // good.
  MarkReady(&Session::picture_ready_);
  Wake();
}

void Session::DecodeAudio(CodecContextPtr decoder) {
  const AVStream* stream = media_.audio_stream();
  const auto channels = static_cast<std::size_t>(audio_buffer_->channels());
  const int out_rate = audio_buffer_->sample_rate();
  // At 48000 Hz this is 4800 sample frames.
  const auto start_frames = static_cast<std::size_t>(out_rate * kAudioStartSeconds);
  AudioConverter converter(AudioFormat{audio_buffer_->channels(), out_rate});
  std::size_t queued_frames = 0;
  const AudioConverter::Sink queue = [&](std::vector<float> samples, double time) {
    // The vector counts the samples of all channels together: 9600 stereo samples are 4800 frames.
    const std::size_t frames = samples.size() / channels;
    if (!audio_buffer_->Push(std::move(samples), time)) return false;
    queued_frames += frames;
    if (queued_frames >= start_frames) MarkReady(&Session::sound_ready_);
    return true;
  };
  double next_time = info_.start_seconds;
  FramePtr frame = NewFrame();
  const auto decode = [&](const AVPacket* packet) {
    if (avcodec_send_packet(decoder.get(), packet) < 0 && packet == nullptr) return false;
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const double time =
          frame->best_effort_timestamp != AV_NOPTS_VALUE ? Seconds(frame->best_effort_timestamp, stream->time_base) : next_time;
      const bool queued = converter.Convert(*frame, time, queue);
      next_time = time + AudioConverter::Duration(*frame);
      // The converter was only lent the frame, so one object serves the whole stream; Duration has
      // to read it before it is emptied.
      av_frame_unref(frame.get());
      if (!queued) return false;
    }
    return true;
  };
  bool going = true;
  while (going) {
    std::optional<PacketPtr> packet = audio_packets_.Pop();
    if (!packet) break;
    going = decode(packet->get());
  }
  if (going && !stopping_.load()) {
    decode(nullptr);
    // Runs after the decoder's last frames, so next_time is by then the end of the sound.
    converter.Flush(next_time, queue);
  }
  audio_buffer_->Finish();
  // A sound track shorter than kAudioStartSeconds never reaches start_frames and is declared ready
  // here.
  MarkReady(&Session::sound_ready_);
}

void Session::Present(OutputChoice choice, std::string title, std::promise<std::string>* ready) {
  const SdlThreadStorage sdl_storage;  // last out: after the window and the audio device
  std::unique_ptr<VideoOutput> output;
  if (info_.has_video) {
    std::string reason;
    if (choice == OutputChoice::kSdl || (choice == OutputChoice::kAuto && DisplayReachable())) {
      port_ = std::make_shared<FullscreenPort>(true);
      const VideoGeometry geometry{info_.display_width, info_.display_height, info_.orientation};
      output = MakeSdlVideoOutput(title, geometry, port_, reason);
      // Only an explicit request for a window makes its absence an error; the automatic choice
      // falls through to the null output, with a port that switches at once.
      if (!output && choice == OutputChoice::kSdl) {
        ready->set_value("no window: " + reason);
        return;
      }
    }
    window_shown_ = output != nullptr;
    if (!output) {
      port_ = std::make_shared<FullscreenPort>(false);
      output = MakeNullVideoOutput(port_);
    }
  } else {
    port_ = std::make_shared<FullscreenPort>(false);
  }
  // port_ and window_shown_ are written before this, so whoever waits on the promise can read them
  // afterwards without a lock. The empty string means success.
  ready->set_value("");

  const std::optional<std::chrono::milliseconds> service = output ? output->ServiceInterval() : std::nullopt;
  std::optional<TimedFrame> next;
  double shown_until = info_.start_seconds;  // the end of the last frame shown
  bool viewer_closed = false;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Read before the lock is let go below: a change made during Service or TryPop then differs
    // from seen, and the wait at the bottom returns at once.
    const std::uint64_t seen = generation_;
    std::optional<double> wait;  // seconds; none: until woken
    if (output) {
      lock.unlock();
      viewer_closed = !output->Service();
      if (!viewer_closed && !next) next = frames_.TryPop();
      lock.lock();
      // stop_ may have been set while the lock was released.
      if (viewer_closed || stop_) break;
    }
    if (!video_done_ && !paused_ && clock_.Started()) {
      const double now = clock_.Now();
      if (next) {
        // A frame for 2.00 at clock time 1.97 waits 0.03 s, staying in next across the wait.
        const double due = next->media_time - now;
        if (due > 0) {
          wait = due;
        } else {
          // A frame for 2.00 is skipped at 2.15 if another is queued, but shown at 2.05. With
          // nothing queued it is shown however late, so the picture still moves.
          const bool late = -due > kDropLateness && !frames_.Empty();
          lock.unlock();
          if (late) {
            ++frames_dropped_;
          } else {
            output->Present(*next->frame);
            frames_presented_.store(output->frames_presented());
          }
          lock.lock();
          shown_until = next->media_time + next->duration;
          next.reset();
          continue;
        }
      } else if (frames_.Drained()) {
        // The last frame stays on screen for its duration.
        if (now >= shown_until) {
          video_done_ = true;
        } else {
          wait = shown_until - now;
        }
      }
    }
    // Whichever of picture and sound finishes last ends the playback.
    if (video_done_ && audio_done_) {
      ended_ = true;
      clock_.Freeze();
      break;
    }
    std::chrono::duration<double> timeout = std::chrono::hours(1);
    if (wait) timeout = std::chrono::duration<double>(*wait);
    // The service interval caps every wait, even while paused, so the window stays responsive; the
    // hour merely stands for no deadline.
    if (service) timeout = std::min<std::chrono::duration<double>>(timeout, *service);
    changed_.wait_for(lock, timeout, [&] { return generation_ != seen; });
  }
  if (viewer_closed && !stop_) {
    // Closing the window ends the playback as its end would.
    ended_ = true;
    clock_.Freeze();
  }
  // Copied under the lock because Release has to run without it: the audio callback takes mutex_,
  // and closing the device while holding it could deadlock.
  const bool ended = ended_;
  lock.unlock();
  // Closed before the output goes, so callers waiting for a full-screen switch fail instead of
  // waiting for a thread that no longer serves them.
  port_->Close();
  output.reset();
  // An ended session lets its audio device go at once; a stopped one does so itself.
  if (ended) Release();
}

}  // namespace reel
