#include "media/ffmpeg.h"

#include <mutex>
#include <new>

#include "reel.h"

namespace reel {

PacketPtr NewPacket() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

FramePtr NewFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  return frame;
}

std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// FFmpeg sizes some tables by what a file's header claims: an MP4 of a few KB can
// ask for gigabytes of sample sizes before a byte of them is read. A picture at the
// engine's largest accepted size fits well within the cap, so only such claims meet
// it, and the file then fails to open as a damaged one would.
void LimitFfmpegAllocations() {
  static std::once_flag once;  // trivially destructible: outlives every instance
  std::call_once(once, [] { av_max_alloc(REEL_MAX_ALLOCATION_BYTES); });
}

}  // namespace reel
