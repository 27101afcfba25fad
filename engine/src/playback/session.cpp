#include "playback/session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "api/engine_error.h"
#include "audio/audio_converter.h"
#include "output/sdl_library.h"
#include "output/server_probe.h"
#include "playback/engine_thread.h"
#include "playback/frame_schedule.h"

namespace reel {
namespace {

constexpr double kAudioBufferSeconds = 0.5;
// How long the starter waits at most for the first picture and the first sound
// before it starts the clock anyway. Real time, whatever the time base: it bounds
// how long the decoders take, which no time base of the session's moves.
constexpr std::chrono::milliseconds kStartBound{2000};

// The reader stays about half a second ahead of each stream, within one budget for
// all of them (a file whose streams lie seconds apart is still read as far as the
// stream that lags needs: the reader goes on while any stream has too little). The
// next packets of a file on a disk are a read away, so more buys little but memory:
// 1.5 MiB of it for 2160p60 HEVC at 24 Mbit/s, measured. 25 packets of unknown
// duration are a second of video at the common rate, half a second of AAC. A starved
// stream's packets are sought up to 150 MiB on, as far as mpv's reader goes: a minute
// of 20 Mbit/s video.
constexpr PacketBudget kPacketBudget{16 * 1024 * 1024, 0.5, 25, 150 * 1024 * 1024};

// One decoded picture's size as the stream's header tells it; 0 without video.
std::size_t PictureBytes(const MediaFile& media) {
  const AVStream* stream = media.video_stream();
  if (stream == nullptr) return 0;
  const AVCodecParameters& video = *stream->codecpar;
  const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(video.format), video.width, video.height, 1);
  // An untold format is taken as the common one, 8-bit 4:2:0.
  return bytes > 0 ? static_cast<std::size_t>(bytes) : static_cast<std::size_t>(video.width) * video.height * 3 / 2;
}

// A source read as a stream (a pipe, a network stream of unknown length) cannot go back.
bool CanSeek(const AVFormatContext& format) {
  return format.pb == nullptr || (format.pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
}

// Lets FFmpeg give up a blocking read once the session stops.
int InterruptWhenStopping(void* stopping) { return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0; }

bool WantsSdl(OutputChoice choice, bool reachable) {
  return choice == OutputChoice::kSdl || (choice == OutputChoice::kAuto && reachable);
}

std::string Milliseconds(std::chrono::milliseconds bound) { return std::to_string(bound.count()) + " ms"; }

// The window's opener: asks the display server first (waiting on for one that is
// slow to answer, once the playback was told), then SDL.
std::unique_ptr<VideoOutput> OpenWindow(const WindowRequest& request, std::string& reason) {
  reason = DisplayServerAnswer(kServerAnswerBound, request.tell_late, request.given_up);
  if (!reason.empty() || request.given_up()) return nullptr;
  return MakeSdlVideoOutput(request, reason);
}

// The device's opener: asks the sound server first (waiting on for one that is slow
// to answer, once the playback was told), then SDL.
std::unique_ptr<AudioOutput> OpenSdlDevice(const DeviceRequest& request, std::string& reason) {
  reason = SilentSoundServer(kServerAnswerBound, request.tell_late, request.given_up);
  if (!reason.empty() || request.given_up()) return nullptr;
  try {
    return MakeSdlAudioOutput(request.wanted, request.given_up, reason);
  } catch (...) {
    reason = FailureReason(std::current_exception());
    return nullptr;
  }
}

}  // namespace

Session::Session(const PlaylistItem& item, MediaFile media, const EngineOptions& engine,
                 std::shared_ptr<const AudioControls> controls, std::shared_ptr<EventQueue> events)
    : file_name_(item.file_name),
      title_(item.item_name),
      controls_(std::move(controls)),
      events_(std::move(events)),
      time_(engine.time ? engine.time : RealTime()),
      media_(std::move(media)),
      info_(media_.info()),
      seekable_(CanSeek(*media_.format())),
      picture_tap_(engine.picture_tap),
      thread_choice_(engine.thread_choice),
      clock_([time = time_] { return time->Now(); }),
      origin_(info_.start_seconds),
      frames_(PictureQueueLength(PictureBytes(media_))),
      outputs_deadline_(std::chrono::steady_clock::now() + kOutputOpenBound) {
  media_.format()->interrupt_callback = AVIOInterruptCB{&InterruptWhenStopping, &stopping_};
  video_done_ = !info_.has_video;
  audio_done_ = !info_.has_audio;
  picture_ready_ = !info_.has_video;
  sound_ready_ = !info_.has_audio;
  picture_out_ = !info_.has_video;
  sound_out_ = !info_.has_audio;
  clock_.Cue(info_.start_seconds, 0);
  int slots = 0;
  if (info_.has_video) video_slot_ = slots++;
  if (info_.has_audio) audio_slot_ = slots++;
  packets_ = std::make_unique<PacketQueues>(slots, engine.packet_budget.value_or(kPacketBudget));
  const bool window = info_.has_video && WantsSdl(engine.video, DisplayReachable());
  port_ = std::make_shared<FullscreenPort>(window);
  if (info_.has_audio) device_handover_ = std::make_shared<Handover<AudioOutput>>(/*accepts_late=*/true);
  {
    std::lock_guard lock(mutex_);
    if (info_.has_video) PostVideoSizeLocked(PictureSize{info_.display_width, info_.display_height});
    // A stream the file has but that cannot be played (no decoder for it) is told as
    // one that left: the host hears why it sees or hears nothing of it.
    if (info_.has_video && !info_.unplayable_audio.empty())
      PostErrorLocked(REEL_ERROR_NOT_MEDIA, StreamLeftText("audio", info_.unplayable_audio));
    if (info_.has_audio && !info_.unplayable_video.empty())
      PostErrorLocked(REEL_ERROR_NOT_MEDIA, StreamLeftText("video", info_.unplayable_video));
  }
  try {
    // Every thread starts after all that it touches; the presenter's presenting
    // waits for the starter, which starts the audio decoder once its output is known.
    if (window) {
      window_handover_ = std::make_shared<Handover<bool>>(/*accepts_late=*/true);
      WindowRequest request{title_, VideoGeometry{info_.display_width, info_.display_height, info_.orientation},
                            port_, nullptr, nullptr};
      request.given_up = [handover = window_handover_] { return handover->abandoned(); };
      request.tell_late = [handover = window_handover_](const std::string& reason) { handover->Defer(reason); };
      presenter_ = std::thread([this, opener = engine.window_opener ? engine.window_opener : WindowOpener(OpenWindow),
                                request = std::move(request)] { OpenAndPresentWindow(opener, request); });
    }
    // What the video decoder reads of the stream is read before the reader starts,
    // which may rewrite it.
    const VideoStreamFacts video_facts = info_.has_video ? VideoFactsOf(media_) : VideoStreamFacts{};
    reader_ = StartContained("reading", [this] { ReadPackets(); });
    if (info_.has_video)
      video_decoder_ = StartContained("video decoding", [this, d = media_.TakeVideoDecoder(), video_facts]() mutable {
        DecodeVideo(std::move(d), video_facts);
      });
    starter_ = StartContained("starting", [this, engine] { Start(engine); });
  } catch (...) {
    Stop();
    Join();
    throw;
  }
}

Session::~Session() {
  Stop();
  Join();
}

void Session::OpenAndPresentWindow(const WindowOpener& opener, const WindowRequest& request) {
  const std::shared_ptr<Handover<bool>> handover = window_handover_;
  const OpenerEnd<bool> end(handover);
  const SdlThreadStorage sdl_storage;  // out after the window
  std::string reason;
  std::unique_ptr<VideoOutput> output;
  try {
    output = opener(request, reason);
  } catch (...) {
    reason = FailureReason(std::current_exception());
  }
  const bool opened = output != nullptr;
  // Refused, this thread may no longer touch the session: the window goes here.
  const Handover<bool>::Given given = handover->Give(std::make_unique<bool>(opened), reason);
  if (!opened || given == Handover<bool>::Given::kRefused) return;
  RunContained(
      "presenting",
      [&] {
        if (given == Handover<bool>::Given::kLate) {
          PresentLate(std::move(output));
        } else {
          Present(std::move(output), false);
        }
      },
      [this](const std::string& failure) { Fail("presenting", failure); });
}

template <class Body>
std::thread Session::StartContained(const char* name, Body body) {
  return std::thread([this, name, body = std::move(body)]() mutable {
    RunContained(name, [&body] { body(); }, [this, name](const std::string& reason) { Fail(name, reason); });
  });
}

void Session::Start(const EngineOptions& engine) {
  if (info_.has_audio) ChooseAudioOutput(engine);
  AwaitVideoOutput(engine);
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    Changed();
  }
  StartClockWhenReady();
  // Lives as long as the playback, as its other threads do: a host that exits while
  // it plays leaves no thread that ended unjoined.
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stop_; });
}

void Session::ChooseAudioOutput(const EngineOptions& engine) {
  const AVCodecParameters& parameters = *media_.audio_stream()->codecpar;
  // The header's rate sizes nothing (the frames tell their own): it only chooses
  // what the output is asked for.
  const WantedAudio wanted = OutputFormatFor(parameters.ch_layout, parameters.sample_rate);
  std::unique_ptr<AudioOutput> output;
  std::string device_failure;  // why the null output stands in for a device
  if (WantsSdl(engine.audio, SoundSystemReachable())) {
    const std::shared_ptr<Handover<AudioOutput>> handover = device_handover_;
    DeviceRequest request{wanted, [handover] { return handover->abandoned(); },
                          [handover](const std::string& reason) { handover->Defer(reason); }};
    std::thread opener([this, handover, opener = engine.device_opener ? engine.device_opener : DeviceOpener(OpenSdlDevice),
                        request = std::move(request)] { OpenDevice(handover, opener, request); });
    std::optional<Handover<AudioOutput>::Result> result =
        handover->Take(outputs_deadline_, [this] { return stopping_.load(); });
    if (handover->TakesLate()) {
      device_opener_ = std::move(opener);  // a device that opens late takes the sound over
    } else if (result) {
      opener.join();
    } else {
      JoinOrLeave(opener, *handover);  // one left behind closes what it opens late, on its own
    }
    if (stopping_.load()) return;
    std::string failure;
    if (!result) {
      failure = "no audio device within " + Milliseconds(kOutputOpenBound);
    } else if (!result->value) {
      failure = "no audio device: " + result->reason;
    }
    output = result ? std::move(result->value) : nullptr;
    device_failure = result ? result->reason : failure;
    // Under the automatic choice a machine without a device plays silently as it
    // always did; a device that hangs, or one asked for by name, is worth saying.
    const bool hung = !result || result->reason.find("did not answer") != std::string::npos;
    if (!output && (engine.audio == OutputChoice::kSdl || hung))
      PostError(REEL_ERROR_OUTPUT, "cannot play " + Quoted(file_name_) + ": " + failure + "; playing without sound");
  }
  if (!output) output = MakeNullAudioOutput(wanted.format, time_, device_failure, engine.sound_tap);
  const AudioFormat format = output->format();
  auto buffer = std::make_unique<AudioBuffer>(format.channels, format.sample_rate,
                                              static_cast<std::size_t>(format.sample_rate * kAudioBufferSeconds));
  {
    std::lock_guard output_lock(output_mutex_);
    std::lock_guard lock(mutex_);
    if (stop_) return;
    // A seek before the sound was ready: the buffer takes that seek's samples.
    if (serial_ != 0) {
      buffer->Flush(serial_);
      if (picture_ready_ && sound_ready_) buffer->Release(serial_);
    }
    audio_output_ = std::move(output);
    audio_buffer_ = std::move(buffer);
    Changed();  // a late device may wait for the output it takes over from
  }
  audio_decoder_ = StartContained("audio decoding", [this, d = media_.TakeAudioDecoder()]() mutable { DecodeAudio(std::move(d)); });
}

void Session::OpenDevice(const std::shared_ptr<Handover<AudioOutput>>& handover, const DeviceOpener& opener,
                         const DeviceRequest& request) {
  const OpenerEnd<AudioOutput> end(handover);
  const SdlThreadStorage sdl_storage;  // out after the device
  std::string reason;
  std::unique_ptr<AudioOutput> device;
  try {
    device = opener(request, reason);
  } catch (...) {
    reason = FailureReason(std::current_exception());
  }
  std::unique_ptr<AudioOutput> late;
  // Unless late, this thread no longer touches the session: refused, the device
  // closed in Give, here.
  if (handover->Give(std::move(device), reason, &late) != Handover<AudioOutput>::Given::kLate || !late) return;
  RunContained("audio device", [&] { TakeLateDevice(std::move(late)); },
               [this](const std::string& failure) { Fail("audio output", failure); });
}

void Session::TakeLateDevice(std::unique_ptr<AudioOutput> device) {
  {
    // The starter may not have put the null output in place yet.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return audio_output_ || stop_ || ended_; });
  }
  std::lock_guard output_lock(output_mutex_);
  AudioOutput* standing_in = nullptr;
  bool started = false;
  {
    std::lock_guard lock(mutex_);
    const AudioFormat format = device->format();
    // The sound is converted for the null output's format: a device that took
    // another rate or layout could not play it.
    const bool fits = audio_buffer_ && format.channels == audio_buffer_->channels() &&
                      format.sample_rate == audio_buffer_->sample_rate();
    if (!stop_ && !ended_ && !audio_left_.load() && audio_output_ && fits) {
      standing_in = audio_output_.get();
      started = audio_output_started_;
    }
  }
  if (standing_in == nullptr) return;  // the device closes here, outside the session's lock
  // Not under mutex_: the null output's block under way takes it as it tells the clock.
  if (started) standing_in->StopTaking();
  std::unique_ptr<AudioOutput> replaced;
  {
    std::lock_guard lock(mutex_);
    if (stop_ || ended_) return;
    device->SetPaused(paused_);
    replaced = std::exchange(audio_output_, std::move(device));
  }
  // Not started, the starter starts it with the clock. Started, it begins with the
  // first sample the null output did not take, and the clock, which stands at the end
  // of the null output's last period, runs on with the device once that is heard.
  if (started) audio_output_->Start(SourceForOutput());
}

void Session::AwaitVideoOutput(const EngineOptions& engine) {
  if (stopping_.load()) return;
  if (window_handover_) {
    std::optional<Handover<bool>::Result> result =
        window_handover_->Take(outputs_deadline_, [this] { return stopping_.load(); });
    if (result && result->value && *result->value) {
      window_shown_.store(true);
      return;  // the window's thread presents
    }
    if (stopping_.load()) return;
    const bool hung = !result || result->reason.find("did not answer") != std::string::npos;
    if (engine.video == OutputChoice::kSdl || hung)
      PostError(REEL_ERROR_OUTPUT, "cannot show " + Quoted(file_name_) + ": no window: " +
                                       (result ? result->reason : "none within " + Milliseconds(kOutputOpenBound)) +
                                       "; playing without a picture output");
    port_->ServeDirectly();
  }
  std::unique_ptr<VideoOutput> output;
  if (info_.has_video) output = MakeNullVideoOutput(port_);
  // A window that its opener still works on may come late and take over.
  const bool may_hand_over = window_handover_ && window_handover_->TakesLate();
  null_presenter_ = StartContained("presenting", [this, output = std::move(output), may_hand_over]() mutable {
    Present(std::move(output), may_hand_over);
  });
}

void Session::MarkReady(bool Session::*what, std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  if (serial != serial_ || this->*what) return;
  this->*what = true;
  if (picture_ready_ && sound_ready_) CueLocked();
  Changed();
}

void Session::CueLocked() {
  if (serial_ == 0) return;  // the start is the starter's
  if (audio_buffer_ && !audio_left_.load()) audio_buffer_->Release(serial_);
  if (!cue_) return;
  cue_ = false;
  // With sound, the output starts the clock once it is heard.
  if (!audio_output_ || audio_left_.load()) clock_.Start(serial_);
}

std::optional<double> Session::SeekTarget(std::uint64_t serial) const {
  std::lock_guard lock(mutex_);
  if (serial == 0) return std::nullopt;
  return seek_target_;
}

void Session::Seek(std::int64_t time_ms) {
  if (time_ms < 0) throw EngineError(REEL_ERROR_ARGUMENT, "time " + std::to_string(time_ms) + " ms is negative");
  std::lock_guard lock(mutex_);
  // finished_posted_: a stop under way, whose STOPPED would come before this seek's SEEK_DONE.
  if (stop_ || ended_ || finished_posted_)
    throw EngineError(REEL_ERROR_NOT_PLAYING,
                      "cannot seek in " + Quoted(file_name_) + ": its playback has " + (ended_ ? "ended" : "stopped"));
  if (!seekable_)
    throw EngineError(REEL_ERROR_NOT_SEEKABLE,
                      "cannot seek in " + Quoted(file_name_) + ": it is read as a stream, which cannot go back");
  const std::int64_t length = LengthMs();
  const std::int64_t target_ms = std::min(time_ms, length > 0 ? length : kMaxLengthMs);
  // One SEEK_DONE for each seek: one that this one replaces is done now, and told
  // now, or right after PLAYING when that has not come yet.
  if (seek_pending_ms_ && !began_) {
    seeks_done_before_playing_ms_.push_back(*std::exchange(seek_pending_ms_, std::nullopt));
  } else if (seek_pending_ms_) {
    PostSeekDoneLocked();
  }
  ++serial_;
  seek_target_ = origin_.load() + static_cast<double>(target_ms) / 1000.0;
  video_reach_.reset();
  sound_reach_.reset();
  seek_pending_ms_ = target_ms;
  clock_.Seek(seek_target_, serial_);
  packets_->Flush(serial_);
  if (info_.has_video && !video_left_.load()) {
    frames_.Flush(serial_);
    picture_ready_ = picture_out_ = video_done_ = false;
  }
  if (info_.has_audio && !audio_left_.load()) {
    if (audio_buffer_) audio_buffer_->Flush(serial_);
    if (audio_output_) audio_output_->Rewind();
    sound_ready_ = sound_out_ = audio_done_ = false;
  }
  cue_ = starter_done_;
  if (picture_ready_ && sound_ready_) CueLocked();
  SeekOutLocked();
  Changed();
}

void Session::SeekToPosition(double position) {
  if (!(position >= 0.0 && position <= 1.0))
    throw EngineError(REEL_ERROR_ARGUMENT, "position " + std::to_string(position) + " is outside 0 to 1");
  const std::int64_t length = LengthMs();
  if (length <= 0)
    throw EngineError(REEL_ERROR_NOT_SEEKABLE,
                      "cannot seek in " + Quoted(file_name_) + " by position: its length is not known");
  Seek(std::llround(position * static_cast<double>(length)));
}

void Session::SeekOutLocked() {
  // PLAYING comes before, also for a seek made while paused before the first sound.
  if (!seek_pending_ms_ || stop_ || !picture_out_ || !began_) return;
  // Paused, the sound waits for the resume.
  if (!(paused_ || sound_out_)) return;
  PostSeekDoneLocked();
}

void Session::PostSeekDoneLocked(std::int64_t target_ms) const {
  Event done;
  done.type = REEL_EVENT_SEEK_DONE;
  done.time_ms = target_ms;
  PostLocked(std::move(done));
}

void Session::PostSeekDoneLocked() { PostSeekDoneLocked(*std::exchange(seek_pending_ms_, std::nullopt)); }

void Session::PostSeeksDoneBeforePlayingLocked() {
  for (const std::int64_t target_ms : std::exchange(seeks_done_before_playing_ms_, {})) PostSeekDoneLocked(target_ms);
}

// Starting the sound before the first picture exists would leave that picture
// late by its decoding time (long for a 4K key frame); starting the clock before
// the sound is heard would run the picture ahead and then hold it.
void Session::StartClockWhenReady() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kStartBound, [&] { return stop_ || ended_ || (picture_ready_ && sound_ready_); });
    starter_done_ = true;
    if (stop_ || ended_) return;
    // Sound that has not come within the bound (it lies far on in the file, beyond
    // what the reader may hold of the pictures before it) is not waited for: the
    // clock runs on the system clock until it is heard.
    if (!audio_output_ || !sound_ready_) {
      clock_.Start(serial_);
      Changed();
    }
    if (!audio_output_) return;
  }
  // Not under mutex_: starting an SDL device takes the device's lock, which its
  // callback holds while it takes mutex_.
  std::lock_guard output_lock(output_mutex_);
  if (!audio_output_) return;
  audio_output_->Start(SourceForOutput());
  audio_output_started_ = true;
}

AudioSource Session::SourceForOutput() {
  return AudioSource{audio_buffer_.get(), &clock_, controls_.get(),
                     [this](std::uint64_t serial) {
                       std::lock_guard lock(mutex_);
                       // The sound before a seek, heard as the seek came.
                       if (serial != serial_) return;
                       MarkOut(&Session::sound_out_);
                       Changed();
                     },
                     [this](std::uint64_t serial) { OnAudioDrained(serial); },
                     [this](const std::string& reason) { Fail("audio output", reason); },
                     [this] { Wake(); },
                     [this] { packets_->Recheck(); }};
}

void Session::StartMediaAt(double media_time, std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  // A seek's target counts from the origin as it stood then: the first picture of the
  // start, decoded after a seek, moves nothing.
  if (serial != 0 || serial_ != 0) return;
  // As far back as a timestamp may jump: no wild time makes the media seem to last for ever.
  if (!(media_time < origin_.load() && media_time >= info_.start_seconds - kMaxTimestampJump)) return;
  origin_.store(media_time);
  clock_.Cue(media_time, 0);
}

void Session::Wake() {
  std::lock_guard lock(mutex_);
  Changed();
}

void Session::Changed() {
  ++generation_;
  // What the presenter waits for was reckoned from the state before: it looks again.
  presenter_waits_until_.reset();
  changed_.notify_all();
}

void Session::MarkOut(bool Session::*what) {
  this->*what = true;
  if (!began_ && !stop_ && picture_out_ && sound_out_) {
    began_ = true;
    PostNowLocked(REEL_EVENT_PLAYING);
    PostSeeksDoneBeforePlayingLocked();
  }
  SeekOutLocked();
}

void Session::EndLocked() {
  ended_ = true;
  // A window or a device still to come has nothing to play: its opener gives up.
  if (window_handover_) window_handover_->Abandon();
  if (device_handover_) device_handover_->Abandon();
  // The clock stood at a target beyond the data: the media ends where the data does.
  if (const std::optional<double> data_end = DataEndBeforeTargetLocked()) {
    clock_.FreezeAt(*data_end);
  } else {
    clock_.Freeze();
  }
  Changed();
  if (finished_posted_) return;
  // Reaching the end means it played: a host waiting for "playing" hears it first.
  picture_out_ = sound_out_ = true;
  MarkOut(&Session::picture_out_);
  PostLastLocked(REEL_EVENT_END);
}

void Session::TellReach(std::optional<double> Session::*reach, std::optional<double> until, std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  if (serial == serial_) this->*reach = until;
}

// As playing through: the clock ends with the sound handed out, or runs on to the end
// of the pictures that last longer. Only streams still played count; each reach is a
// file's time, used only below the target, which the length bounds.
std::optional<double> Session::DataEndBeforeTargetLocked() const {
  if (serial_ == 0) return std::nullopt;
  std::optional<double> end;
  if (video_reach_ && !video_left_.load()) end = *video_reach_;
  if (sound_reach_ && !audio_left_.load()) end = std::max(end.value_or(*sound_reach_), *sound_reach_);
  if (!end || !(*end < seek_target_)) return std::nullopt;
  return std::max(*end, origin_.load());
}

void Session::OnAudioDrained(std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  // The end of the sound before a seek, told after it: the sound from the target plays on.
  if (serial != serial_) return;
  audio_done_ = true;
  // The clock waited at the end of the sound; pictures still to come run on.
  if (!video_done_) clock_.Unlimit(serial);
  Changed();
}

void Session::TogglePause() {
  std::lock_guard lock(mutex_);
  if (stop_ || ended_) return;
  paused_ = !paused_;
  if (paused_) {
    clock_.Pause();
  } else {
    clock_.Resume();
  }
  if (audio_output_) audio_output_->SetPaused(paused_);
  Changed();
  PostNowLocked(paused_ ? REEL_EVENT_PAUSED : REEL_EVENT_RESUMED);
  SeekOutLocked();
}

bool Session::IsPlaying() const {
  std::lock_guard lock(mutex_);
  return !stop_ && !ended_ && !paused_;
}

bool Session::WaitsForTimeAlone() const {
  std::lock_guard lock(mutex_);
  if (stop_ || ended_ || paused_) return true;
  if (!clock_.Started()) return false;
  const double now = clock_.Now();
  const bool pictures =
      video_done_ || video_left_.load() || (presenter_waits_until_ && *presenter_waits_until_ > now + kDueSlack);
  // Held at the end of the sound handed over: the output has more to hand over, or
  // its last block still to play out.
  const bool sound = !audio_output_ || audio_done_ || audio_left_.load() || !clock_.Held() ||
                     audio_buffer_->Read(nullptr, 0).drained;
  return pictures && sound;
}

bool Session::Began() const {
  std::lock_guard lock(mutex_);
  return began_;
}

bool Session::PictureOut() const {
  std::lock_guard lock(mutex_);
  return picture_out_;
}

std::optional<std::string> Session::TakeFailure() {
  std::lock_guard lock(mutex_);
  if (!failed_ || failure_reported_) return std::nullopt;
  failure_reported_ = true;
  // An empty reason: there was not even memory to put it in words.
  return failure_.empty() ? "playback of " + Quoted(file_name_) + " failed: out of memory" : failure_;
}

std::int64_t Session::LengthMs() const {
  if (info_.length_ms <= 0) return info_.length_ms;
  const double origin = origin_.load();
  double length = static_cast<double>(info_.length_ms) + (info_.start_seconds - origin) * 1000.0;
  if (const std::optional<double> reach = jumps_.MovedReach()) length = std::max(length, (*reach - origin) * 1000.0);
  return static_cast<std::int64_t>(std::min(length, static_cast<double>(kMaxLengthMs)));
}

std::int64_t Session::TimeMs() const {
  // The clock follows times from the file: bounded before it becomes an integer.
  // A hair over a whole millisecond: a seek's target reads back as itself.
  double time = (clock_.Now() - origin_.load()) * 1000.0 + 1e-6;
  const std::int64_t length = LengthMs();
  if (length > 0) time = std::min(time, static_cast<double>(length));
  if (!(time > 0)) return 0;
  return static_cast<std::int64_t>(std::min(time, static_cast<double>(kMaxLengthMs)));
}

double Session::Position() const {
  const std::int64_t length = LengthMs();
  if (length <= 0) return 0.0;
  return static_cast<double>(TimeMs()) / static_cast<double>(length);
}

// Takes the audio output out under the lock and closes it outside: an SDL device's
// callback may be waiting for the lock, and closing the device waits for the callback.
void Session::Release() {
  std::unique_ptr<AudioOutput> output;
  {
    std::lock_guard output_lock(output_mutex_);
    std::lock_guard lock(mutex_);
    output = std::move(audio_output_);
  }
  output.reset();
}

// Called on the failing thread, so it ends the playback without waiting for any
// thread: the reaper's Join waits for them.
void Session::Fail(const char* thread_name, const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    if (!failed_) {
      failed_ = true;
      try {
        failure_ = "playback of " + Quoted(file_name_) + " failed (" + thread_name + "): " +
                   (reason.empty() ? std::string("out of memory") : reason);
      } catch (...) {
        failure_.clear();
      }
      // Told before STOPPED, and not at all once a stop or the end has been told.
      try {
        if (!failure_.empty()) PostErrorLocked(REEL_ERROR_INTERNAL, failure_);
      } catch (...) {
      }
    }
  }
  Stop();
}

// Ends the playback: every thread is released from its waits and winds down.
void Session::Halt() {
  AudioBuffer* buffer = nullptr;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    clock_.Freeze();
    // Silent at once; the device itself closes on the reaper's thread.
    if (audio_output_) audio_output_->SetPaused(true);
    buffer = audio_buffer_.get();
    Changed();
  }
  stopping_.store(true);
  if (window_handover_) window_handover_->Abandon();
  if (device_handover_) device_handover_->Abandon();
  packets_->Abort();
  frames_.Abort();
  if (buffer != nullptr) buffer->Abort();
  // A full-screen request waiting for a window that will not come is released.
  port_->Close();
}

void Session::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!finished_posted_) {
      // A seek under way is done before the playback's last event.
      PostSeeksDoneBeforePlayingLocked();
      if (seek_pending_ms_) PostSeekDoneLocked();
      PostLastLocked(REEL_EVENT_STOPPED);
    }
  }
  Halt();
}

void Session::Join() {
  std::lock_guard join_lock(join_mutex_);
  // The starter first: it starts the audio decoder and the null presenter.
  if (starter_.joinable()) starter_.join();
  for (std::thread* thread : {&reader_, &video_decoder_, &audio_decoder_, &null_presenter_})
    if (thread->joinable()) thread->join();
  // An opener that was given up on touches nothing of the session; one that still
  // sits in its server's connect or its output library after the grace ends by itself.
  // One grace for both, from the first given up on.
  std::optional<std::chrono::steady_clock::time_point> grace_end;
  const auto join_opener = [&grace_end](std::thread& opener, auto& handover) {
    if (!opener.joinable()) return;
    if (!handover.Abandon()) {
      opener.join();  // it gave its output late, and is the session's
      return;
    }
    if (!grace_end) grace_end = std::chrono::steady_clock::now() + kAbandonedOpenerGrace;
    JoinOrLeave(opener, handover, *grace_end);
  };
  if (device_handover_) join_opener(device_opener_, *device_handover_);
  if (window_handover_) join_opener(presenter_, *window_handover_);
  Release();
}

std::string Session::StreamLeftText(const char* stream, const std::string& reason) const {
  return "the " + std::string(stream) + " of " + Quoted(file_name_) + " cannot be played (" + reason +
         "): playing on without it";
}

void Session::PostLocked(Event event) const {
  if (events_ && !finished_posted_) events_->Post(std::move(event));
}

void Session::PostLastLocked(int type) {
  Event event;
  event.type = type;
  event.time_ms = TimeMs();
  finished_posted_ = true;
  if (events_) events_->Post(std::move(event));
}

void Session::PostNowLocked(int type) const {
  Event event;
  event.type = type;
  event.time_ms = TimeMs();
  PostLocked(std::move(event));
}

void Session::PostVideoSizeLocked(PictureSize size) const {
  Event event;
  event.type = REEL_EVENT_VIDEO_SIZE;
  event.width = size.width;
  event.height = size.height;
  PostLocked(std::move(event));
}

bool Session::KeepShownSize(PictureSize shown) {
  const std::uint64_t before = shown_size_.exchange(Packed(shown));
  const std::uint64_t said = before != 0 ? before : Packed(PictureSize{info_.display_width, info_.display_height});
  return said != Packed(shown);
}

void Session::PostErrorLocked(int code, const std::string& message) const {
  Event error;
  error.type = REEL_EVENT_ERROR;
  error.code = code;
  error.time_ms = TimeMs();
  error.message = message;
  PostLocked(std::move(error));
}

void Session::PostError(int code, const std::string& message) const {
  std::lock_guard lock(mutex_);
  PostErrorLocked(code, message);
}

}  // namespace reel
