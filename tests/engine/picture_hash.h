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

}  // namespace engine_test
