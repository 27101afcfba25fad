#include "session.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio_converter.h"
#include "engine_error.h"
#include "engine_thread.h"
#include "frame_schedule.h"
#include "sdl_library.h"

namespace reel {
namespace {

constexpr double kAudioBufferSeconds = 0.5;
// How long play waits at most for the first picture and the first sound.
constexpr std::chrono::seconds kStartBound{2};

// The reader stays about a second ahead of each stream, within one budget for all
// of them: enough for a file whose streams lie seconds apart, little for the decoders
// to have queued at any size. 25 packets of unknown duration are a second of video
// at the common rate, half a second of AAC.
constexpr PacketBudget kPacketBudget{16 * 1024 * 1024, 1.0, 25};

// One decoded picture's size as the stream's header tells it; 0 without video.
std::size_t PictureBytes(const MediaFile& media) {
  const AVStream* stream = media.video_stream();
  if (stream == nullptr) return 0;
  const AVCodecParameters& video = *stream->codecpar;
  const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(video.format), video.width, video.height, 1);
  // An untold format is taken as the common one, 8-bit 4:2:0.
  return bytes > 0 ? static_cast<std::size_t>(bytes) : static_cast<std::size_t>(video.width) * video.height * 3 / 2;
}

// Lets FFmpeg give up a blocking read once the session stops.
int InterruptWhenStopping(void* stopping) { return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0; }

}  // namespace

Session::Session(const PlaylistItem& item, MediaFile media, const EngineOptions& engine,
                 std::shared_ptr<const AudioControls> controls)
    : file_name_(item.file_name),
      controls_(std::move(controls)),
      media_(std::move(media)),
      info_(media_.info()),
      frames_(PictureQueueLength(PictureBytes(media_))) {
  media_.format()->interrupt_callback = AVIOInterruptCB{&InterruptWhenStopping, &stopping_};
  video_done_ = !info_.has_video;
  audio_done_ = !info_.has_audio;
  picture_ready_ = !info_.has_video;
  sound_ready_ = !info_.has_audio;
  clock_.Cue(info_.start_seconds);
  int slots = 0;
  if (info_.has_video) video_slot_ = slots++;
  if (info_.has_audio) audio_slot_ = slots++;
  packets_ = std::make_unique<PacketQueues>(slots, kPacketBudget);
  try {
    if (info_.has_audio) StartAudio(engine);
    OpenPresenter(engine, item.item_name);
    // From here on every thread is started after all that it touches, the
    // presenter's presenting after the others.
    reader_ = StartContained("reading", [this] { ReadPackets(); });
    if (info_.has_video)
      video_decoder_ = StartContained("video decoding", [this, d = media_.TakeVideoDecoder()]() mutable { DecodeVideo(std::move(d)); });
    if (info_.has_audio)
      audio_decoder_ = StartContained("audio decoding", [this, d = media_.TakeAudioDecoder()]() mutable { DecodeAudio(std::move(d)); });
    {
      std::lock_guard lock(mutex_);
      started_ = true;
      Changed();
    }
    StartClockWhenReady();
  } catch (...) {
    Stop();
    throw;
  }
}

Session::~Session() { Stop(); }

template <class Body>
std::thread Session::StartContained(const char* name, Body body) {
  return std::thread([this, name, body = std::move(body)]() mutable {
    RunContained(name, [&body] { body(); }, [this, name](const std::string& reason) { Fail(name, reason); });
  });
}

void Session::StartAudio(const EngineOptions& engine) {
  const AVCodecParameters& parameters = *media_.audio_stream()->codecpar;
  // The header's rate sizes nothing (the frames tell their own): it only chooses
  // what the output is asked for.
  const WantedAudio wanted = OutputFormatFor(parameters.ch_layout, parameters.sample_rate);
  std::string reason;
  if (engine.audio == OutputChoice::kSdl || (engine.audio == OutputChoice::kAuto && SoundSystemReachable())) {
    audio_output_ = MakeSdlAudioOutput(wanted, reason);
    if (!audio_output_ && engine.audio == OutputChoice::kSdl)
      throw EngineError(REEL_ERROR_OUTPUT, "cannot play " + Quoted(file_name_) + ": no audio device: " + reason);
  }
  if (!audio_output_) audio_output_ = MakeNullAudioOutput(wanted.format, reason);
  const AudioFormat format = audio_output_->format();
  audio_buffer_ = std::make_unique<AudioBuffer>(format.channels, format.sample_rate,
                                                static_cast<std::size_t>(format.sample_rate * kAudioBufferSeconds));
}

void Session::MarkReady(bool Session::*what) {
  std::lock_guard lock(mutex_);
  if (this->*what) return;
  this->*what = true;
  Changed();
}

// Starting the sound before the first picture exists would leave that picture
// late by its decoding time (long for a 4K key frame); starting the clock before
// the sound is heard would run the picture ahead and then hold it.
void Session::StartClockWhenReady() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kStartBound, [&] { return stop_ || ended_ || (picture_ready_ && sound_ready_); });
    if (stop_ || ended_) return;
    if (!audio_output_) {
      clock_.Start();
      Changed();
      return;
    }
  }
  // Not under mutex_: starting an SDL device takes the device's lock, which its
  // callback holds while it takes mutex_.
  std::lock_guard output_lock(output_mutex_);
  if (audio_output_)
    audio_output_->Start(AudioSource{audio_buffer_.get(), &clock_, controls_.get(), [this] { Wake(); },
                                     [this] { OnAudioDrained(); },
                                     [this](const std::string& reason) { Fail("audio output", reason); }});
}

// Starts the presenter's thread and waits until it has opened the video output; the
// thread then waits for started_ before it presents anything.
void Session::OpenPresenter(const EngineOptions& engine, const std::string& title) {
  presenter_ = StartContained("presenting", [this, choice = engine.video, title] { Present(choice, title); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return open_failure_.has_value() || failed_; });
  if (failed_) throw EngineError(REEL_ERROR_INTERNAL, failure_);
  if (!open_failure_->empty())
    throw EngineError(REEL_ERROR_OUTPUT, "cannot play " + Quoted(file_name_) + ": " + *open_failure_);
}

void Session::Wake() {
  std::lock_guard lock(mutex_);
  Changed();
}

void Session::Changed() {
  ++generation_;
  changed_.notify_all();
}

void Session::OnAudioDrained() {
  std::lock_guard lock(mutex_);
  audio_done_ = true;
  // The clock waited at the end of the sound; pictures still to come run on.
  if (!video_done_) clock_.Unlimit();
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
}

bool Session::IsPlaying() const {
  std::lock_guard lock(mutex_);
  return !stop_ && !ended_ && !paused_;
}

std::optional<std::string> Session::TakeFailure() {
  std::lock_guard lock(mutex_);
  if (!failed_ || failure_reported_) return std::nullopt;
  failure_reported_ = true;
  // An empty reason: there was not even memory to put it in words.
  return failure_.empty() ? "playback of " + Quoted(file_name_) + " failed: out of memory" : failure_;
}

std::int64_t Session::TimeMs() const {
  // The clock follows times from the file: bounded before it becomes an integer.
  double time = (clock_.Now() - info_.start_seconds) * 1000.0;
  if (info_.length_ms > 0) time = std::min(time, static_cast<double>(info_.length_ms));
  if (!(time > 0)) return 0;
  return static_cast<std::int64_t>(std::min(time, 1e15));
}

double Session::Position() const {
  if (info_.length_ms <= 0) return 0.0;
  return static_cast<double>(TimeMs()) / static_cast<double>(info_.length_ms);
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
// thread: the next Stop (or the destructor) joins them.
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
    }
  }
  Halt();
}

// Ends the playback: every thread is released from its waits and winds down.
void Session::Halt() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    clock_.Freeze();
    Changed();
  }
  stopping_.store(true);
  packets_->Abort();
  frames_.Abort();
  if (audio_buffer_) audio_buffer_->Abort();
}

void Session::Stop() {
  Halt();
  Release();
  for (std::thread* thread : {&reader_, &video_decoder_, &audio_decoder_, &presenter_})
    if (thread->joinable()) thread->join();
}

}  // namespace reel
