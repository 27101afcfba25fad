// The audio output on an SDL audio device. SDL calls Fill on its own thread
// whenever the device wants a block; Fill never waits.
#include <SDL2/SDL.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_layout.h"
#include "audio/audio_output.h"
#include "output/sdl_library.h"
#include "playback/engine_thread.h"
#include "playback/playback_report.h"

namespace reel {
namespace {

// The block SDL is asked to fill at a time (reel.h documents it): the clock's step.
constexpr Uint16 kBlockFrames = 1024;

// The channel counts whose channels the driver feeds to the speakers of SDL's
// documented order. SDL 2.26's PulseAudio back end names a stream's channels after
// the first speakers of the WAVE order (FL FR FC LFE BL BR FLC FRC), as the server's
// channel map of the stream shows, and refuses 5 and 7 channels: of its layouts
// only stereo and 5.1 are SDL's.
std::vector<int> CountsInSdlOrder(const char* driver) {
  std::vector<int> counts = AskableCounts();
  if (driver != nullptr && std::string_view(driver) == "pulseaudio")
    std::erase_if(counts, [](int count) { return count != 2 && count != 6; });
  return counts;
}

// Says that the sound is mixed to another layout than the one wanted, and why.
std::string MixNotice(int wanted, int got, const char* driver, const std::string& refusals) {
  const std::string why = refusals.empty() ? "the " + std::string(driver != nullptr ? driver : "") +
                                                 " driver does not feed " + std::to_string(wanted) +
                                                 " channels to the speakers SDL documents"
                                           : "the device refused " + refusals;
  return "mixed from " + std::to_string(wanted) + " to " + std::to_string(got) + " channels: " + why;
}

class SdlAudioOutput final : public AudioOutput {
 public:
  static std::unique_ptr<AudioOutput> Open(const WantedAudio& wanted, const std::function<bool()>& given_up,
                                           std::string& reason) {
    std::unique_ptr<SdlLease> lease = SdlLease::Acquire(SdlLease::Kind::kAudio, given_up, reason);
    if (!lease) return nullptr;
    std::unique_ptr<SdlAudioOutput> output(new SdlAudioOutput(std::move(lease)));
    const char* driver = SDL_GetCurrentAudioDriver();
    std::string refusals;
    for (const int channels : OutputCountsFor(wanted.stream_speakers, CountsInSdlOrder(driver))) {
      if (output->OpenDevice(wanted.format.sample_rate, channels)) break;
      refusals += (refusals.empty() ? "" : "; ") + std::to_string(channels) + " channels (" + SDL_GetError() + ")";
    }
    if (output->device_ == 0) {
      reason = "the device refused " + (refusals.empty() ? std::string("every layout") : refusals);
      return nullptr;
    }
    const SDL_AudioSpec& got = output->spec_;
    if (got.freq < kMinOutputRate || got.freq > kMaxOutputRate || got.samples == 0) {
      reason = "the device offers " + std::to_string(got.channels) + " channels at " + std::to_string(got.freq) + " Hz";
      return nullptr;  // the destructor closes the device
    }
    if (got.channels != wanted.format.channels) {
      output->notice_ = MixNotice(wanted.format.channels, got.channels, driver, refusals);
      ReportAudio(output->notice_);
    }
    return output;
  }

  ~SdlAudioOutput() override {
    // Closing waits for a running callback, so nothing touches the source afterwards.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
  }

  AudioFormat format() const override { return AudioFormat{spec_.channels, spec_.freq}; }

  void Start(AudioSource source) override {
    source_ = std::move(source);
    started_.store(true);
    SDL_PauseAudioDevice(device_, 0);
  }

  void SetPaused(bool paused) override { paused_.store(paused); }

 private:
  explicit SdlAudioOutput(std::unique_ptr<SdlLease> lease) : lease_(std::move(lease)) {}

  // Asks for exactly this many channels: SDL's own channel conversion would fold
  // the layout to another without a word, and a driver may order another count
  // otherwise (CountsInSdlOrder).
  bool OpenDevice(int sample_rate, int channels) {
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = kBlockFrames;
    want.callback = &SdlAudioOutput::Fill;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    return device_ != 0;
  }

  // SDL's own thread: nothing thrown may leave it. A block that fails is silence,
  // and the session hears why once.
  static void SDLCALL Fill(void* self, Uint8* stream, int length) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    try {
      output->Fill(reinterpret_cast<float*>(stream), static_cast<std::size_t>(length) / sizeof(float));
    } catch (...) {
      SDL_memset(stream, 0, static_cast<std::size_t>(length));
      if (!output->failed_) {
        output->failed_ = true;
        try {
          output->source_.on_failure(FailureReason(std::current_exception()));
        } catch (...) {
        }
      }
    }
  }

  void Fill(float* samples, std::size_t count) {
    const std::size_t frames = count / spec_.channels;
    if (!started_.load() || paused_.load()) {
      SDL_memset(samples, 0, count * sizeof(float));
      return;
    }
    // What is handed over now is heard after the block the device is playing.
    PullBlock(source_, samples, frames, 1, playout_);
  }

  std::unique_ptr<SdlLease> lease_;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  AudioSource source_{};
  std::atomic<bool> started_{false};
  std::atomic<bool> paused_{false};
  Playout playout_;  // SDL's thread only
  bool failed_ = false;  // SDL's thread only
};

}  // namespace

std::unique_ptr<AudioOutput> MakeSdlAudioOutput(const WantedAudio& wanted, const std::function<bool()>& given_up,
                                                std::string& reason) {
  return SdlAudioOutput::Open(wanted, given_up, reason);
}

}  // namespace reel
