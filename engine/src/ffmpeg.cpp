/*
 * Wraps FFmpeg's packet and frame allocation, throwing std::bad_alloc where it returns null, and
 * turns error codes into readable text.
 */
#include "ffmpeg.h"

#include <new>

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

}  // namespace reel
