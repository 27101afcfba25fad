// The audio output on an SDL audio device. SDL calls Fill on its own thread
// whenever the device wants a block; Fill never waits.
#include <SDL2/SDL.h>

#include <atomic>
#include <string>

#include "audio_output.h"
#include "sdl_library.h"

namespace reel {
namespace {

// The block SDL is asked to fill at a time (reel.h documents it): the clock's step.
constexpr Uint16 kBlockFrames = 1024;

class SdlAudioOutput final : public AudioOutput {
 public:
  static std::unique_ptr<AudioOutput> Open(AudioFormat wanted, std::string& reason) {
    std::unique_ptr<SdlLease> lease = SdlLease::Acquire(SdlLease::Kind::kAudio, reason);
    if (!lease) return nullptr;
    std::unique_ptr<SdlAudioOutput> output(new SdlAudioOutput(std::move(lease)));
    SDL_AudioSpec want{};
    want.freq = wanted.sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(wanted.channels);
    want.samples = kBlockFrames;
    want.callback = &SdlAudioOutput::Fill;
    want.userdata = output.get();
    output->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &output->spec_,
                                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (output->device_ == 0) {
      reason = SDL_GetError();
      return nullptr;
    }
    const SDL_AudioSpec& got = output->spec_;
    if (got.freq < kMinOutputRate || got.freq > kMaxOutputRate || got.channels < 1 || got.channels > kMaxOutputChannels ||
        got.samples == 0) {
      reason = "the device offers " + std::to_string(got.channels) + " channels at " + std::to_string(got.freq) + " Hz";
      return nullptr;  // the destructor closes the device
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

  static void SDLCALL Fill(void* self, Uint8* stream, int length) {
    static_cast<SdlAudioOutput*>(self)->Fill(reinterpret_cast<float*>(stream),
                                             static_cast<std::size_t>(length) / sizeof(float));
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
};

}  // namespace

std::unique_ptr<AudioOutput> MakeSdlAudioOutput(AudioFormat wanted, std::string& reason) {
  return SdlAudioOutput::Open(wanted, reason);
}

}  // namespace reel
