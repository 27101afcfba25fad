// Pictures compared with ffmpeg's own decode of the same clip through their MD5s:
// NAME.framemd5 (make_clips.sh) holds one a line, in the order ffmpeg shows them.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace engine_test {

// ffmpeg's MD5 of each picture of the clip, in order; empty without the file.
std::vector<std::string> FfmpegPictureHashes(const std::string& clip);

// The MD5 of a picture's planes packed as ffmpeg's raw video packs them, in hex.
std::string PictureHash(const AVFrame& frame);

// Whether this build's FFmpeg decodes the clip bit for bit as the oracle's did.
// MPEG-4 Part 2 is decoded through the IDCT of the machine's architecture: on 32-bit
// x86 FFmpeg has another one than on x86-64, and its pictures differ by rounding.
inline bool DecodedBitExactHere(const std::string& clip) {
  return !(sizeof(void*) == 4 && clip.find("mpeg4") != std::string::npos);
}

}  // namespace engine_test
