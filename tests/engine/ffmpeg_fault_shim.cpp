// Preloaded into reel-demo (LD_PRELOAD), this library stands in for two functions
// that the engine calls on the caller's thread inside libreel_playlist_play:
// FFmpeg's avformat_find_stream_info while it opens the file, and SDL's
// SDL_OpenAudioDevice while it starts the session, holding the instance's lock.
// The one that REEL_TEST_FAULT_IN names faults, at an instruction whose address
// goes first to the file that REEL_TEST_FAULT_LOG names; the other calls the
// library's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fault_instruction.h"

namespace {

void FaultIfNamed(const char* function) {
  const char* named = std::getenv("REEL_TEST_FAULT_IN");
  if (named == nullptr || std::strcmp(named, function) != 0) return;
  if (const char* log = std::getenv("REEL_TEST_FAULT_LOG")) {
    const std::string address = test_engine::FaultInstructionAddress();
    const int file = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0) {
      if (write(file, address.data(), address.size()) < 0) std::abort();
      close(file);
    }
  }
  test_engine::FaultAtKnownInstruction();
}

template <class Function>
Function Real(const char* function) {
  void* real = dlsym(RTLD_NEXT, function);
  if (real == nullptr) std::abort();
  return reinterpret_cast<Function>(real);
}

}  // namespace

extern "C" {
struct AVFormatContext;
struct AVDictionary;
struct SDL_AudioSpec;

__attribute__((visibility("default"))) int avformat_find_stream_info(AVFormatContext* format, AVDictionary** options) {
  FaultIfNamed("avformat_find_stream_info");
  static const auto real = Real<int (*)(AVFormatContext*, AVDictionary**)>("avformat_find_stream_info");
  return real(format, options);
}

__attribute__((visibility("default"))) unsigned SDL_OpenAudioDevice(const char* device, int capture,
                                                                    const SDL_AudioSpec* desired,
                                                                    SDL_AudioSpec* obtained, int changes) {
  FaultIfNamed("SDL_OpenAudioDevice");
  static const auto real =
      Real<unsigned (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int)>("SDL_OpenAudioDevice");
  return real(device, capture, desired, obtained, changes);
}
}
