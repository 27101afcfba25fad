// Preloaded into reel-demo (LD_PRELOAD), this library takes the place of FFmpeg's
// avformat_find_stream_info, which the engine calls while it opens a file inside
// libreel_playlist_play, holding the instance's lock: the call faults there, at an
// instruction whose address goes first to the file that REEL_TEST_FAULT_LOG names.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fault_instruction.h"

extern "C" {
struct AVFormatContext;
struct AVDictionary;

__attribute__((visibility("default"))) int avformat_find_stream_info(AVFormatContext*, AVDictionary**) {
  if (const char* log = std::getenv("REEL_TEST_FAULT_LOG")) {
    const std::string address = test_engine::FaultInstructionAddress();
    const int file = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0) {
      if (write(file, address.data(), address.size()) < 0) std::abort();
      close(file);
    }
  }
  test_engine::FaultAtKnownInstruction();
  return -1;
}
}
