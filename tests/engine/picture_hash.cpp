/*
 * Turns a decoded frame into lowercase hex MD5 text that compares directly, as a string, with the
 * hashes read from a clip's list.
 */
#include "picture_hash.h"

#include <cstdint>
#include <fstream>

#include "clips.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

namespace engine_test {

std::vector<std::string> FfmpegPictureHashes(const std::string& clip) {
  std::ifstream file(ClipPath(clip) + ".framemd5");
  std::vector<std::string> hashes;
  for (std::string hash; file >> hash;) hashes.push_back(hash);
  return hashes;
}

std::string PictureHash(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  // Alignment 1 leaves out row padding, so the hash does not depend on the frame's linesize.
  const int size = av_image_get_buffer_size(format, frame.width, frame.height, 1);
  // Negative error codes end here too, and this text can never equal a 32-digit hash.
  if (size <= 0) return "no picture";
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(size));
  av_image_copy_to_buffer(packed.data(), size, frame.data, frame.linesize, format, frame.width, frame.height, 1);
  std::uint8_t digest[16];
  av_md5_sum(digest, packed.data(), size);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : digest) {
    // High nibble first: 0xa3 becomes "a3".
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace engine_test
