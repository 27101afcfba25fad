#include "session.h"

#include <algorithm>
#include <chrono>

#include "audio_converter.h"
#include "engine_error.h"
#include "sdl_library.h"

namespace reel {
namespace {

constexpr double kAudioBufferSeconds = 0.5;
// How long play waits at most for the first picture and the first sound.
constexpr std::chrono::seconds kStartBound{2};

// Lets FFmpeg give up a blocking read once the session stops.
int InterruptWhenStopping(void* stopping) { return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0; }

}  // namespace

Session::Session(const PlaylistItem& item, MediaFile media, const EngineOptions& engine,
                 std::shared_ptr<const AudioControls> controls)
    : file_name_(item.file_name),
      controls_(std::move(controls)),
      media_(std::move(media)),
      info_(media_.info()) {
  media_.format()->interrupt_callback = AVIOInterruptCB{&InterruptWhenStopping, &stopping_};
  video_done_ = !info_.has_video;
  audio_done_ = !info_.has_audio;
  picture_ready_ = !info_.has_video;
  sound_ready_ = !info_.has_audio;
  clock_.Cue(info_.start_seconds);
  try {
    if (info_.has_audio) StartAudio(engine);
    StartPresenter(engine, item.item_name);
    reader_ = std::thread([this] { ReadPackets(); });
    if (info_.has_video) video_decoder_ = std::thread([this, d = media_.TakeVideoDecoder()]() mutable { DecodeVideo(std::move(d)); });
    if (info_.has_audio)
      audio_decoder_ = std::thread([this, d = media_.TakeAudioDecoder()]() mutable { DecodeAudio(std::move(d)); });
    StartClockWhenReady();
  } catch (...) {
    Stop();
    throw;
  }
}

Session::~Session() { Stop(); }

void Session::StartAudio(const EngineOptions& engine) {
  const AVCodecParameters& parameters = *media_.audio_stream()->codecpar;
  // The header's rate sizes nothing (the frames tell their own): it only chooses
  // what the output is asked for.
  const AudioFormat wanted = OutputFormatFor(parameters.ch_layout.nb_channels, parameters.sample_rate);
  std::string reason;
  if (engine.audio == OutputChoice::kSdl || (engine.audio == OutputChoice::kAuto && SoundSystemReachable())) {
    audio_output_ = MakeSdlAudioOutput(wanted, reason);
    if (!audio_output_ && engine.audio == OutputChoice::kSdl)
      throw EngineError(REEL_ERROR_OUTPUT, "cannot play " + Quoted(file_name_) + ": no audio device: " + reason);
  }
  if (!audio_output_) audio_output_ = MakeNullAudioOutput(wanted);
  const AudioFormat format = audio_output_->format();
  audio_buffer_ = std::make_unique<AudioBuffer>(format.channels, format.sample_rate,
                                                static_cast<std::size_t>(format.sample_rate * kAudioBufferSeconds));
}

void Session::MarkReady(bool Session::*what) {
  std::lock_guard lock(mutex_);
  if (this->*what) return;
  this->*what = true;
  ++generation_;
  changed_.notify_all();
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
      ++generation_;
      changed_.notify_all();
      return;
    }
  }
  // Not under mutex_: starting an SDL device takes the device's lock, which its
  // callback holds while it takes mutex_.
  std::lock_guard output_lock(output_mutex_);
  if (audio_output_)
    audio_output_->Start(AudioSource{audio_buffer_.get(), &clock_, controls_.get(), [this] { Wake(); },
                                     [this] { OnAudioDrained(); }});
}

void Session::StartPresenter(const EngineOptions& engine, const std::string& title) {
  std::promise<std::string> ready;
  std::future<std::string> outcome = ready.get_future();
  presenter_ = std::thread([this, choice = engine.video, title, ready = std::move(ready)]() mutable {
    Present(choice, title, &ready);
  });
  const std::string failure = outcome.get();
  if (!failure.empty()) throw EngineError(REEL_ERROR_OUTPUT, "cannot play " + Quoted(file_name_) + ": " + failure);
}

void Session::Wake() {
  std::lock_guard lock(mutex_);
  ++generation_;
  changed_.notify_all();
}

void Session::OnAudioDrained() {
  std::lock_guard lock(mutex_);
  audio_done_ = true;
  // The clock waited at the end of the sound; pictures still to come run on.
  if (!video_done_) clock_.Unlimit();
  ++generation_;
  changed_.notify_all();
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
  ++generation_;
  changed_.notify_all();
}

bool Session::IsPlaying() const {
  std::lock_guard lock(mutex_);
  return !stop_ && !ended_ && !paused_;
}

std::int64_t Session::TimeMs() const {
  auto time = static_cast<std::int64_t>((clock_.Now() - info_.start_seconds) * 1000.0);
  if (info_.length_ms > 0) time = std::min(time, info_.length_ms);
  return std::max<std::int64_t>(time, 0);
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

void Session::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    clock_.Freeze();
    ++generation_;
    changed_.notify_all();
  }
  stopping_.store(true);
  video_packets_.Abort();
  audio_packets_.Abort();
  frames_.Abort();
  if (audio_buffer_) audio_buffer_->Abort();
  Release();
  for (std::thread* thread : {&reader_, &video_decoder_, &audio_decoder_, &presenter_})
    if (thread->joinable()) thread->join();
}

}  // namespace reel
