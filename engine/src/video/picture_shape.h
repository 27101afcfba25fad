// The size at which a picture is shown: its coded size, the width scaled by the
// sample aspect ratio, then turned as the file's display matrix says. A stream may
// change both its size and its aspect ratio between two pictures (a broadcast that
// switches from 16:9 to 4:3), so each picture's shape is its own.
#pragma once

#include "media/ffmpeg.h"
#include "video/orientation.h"

namespace reel {

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// An aspect ratio that is unknown, or that would make the picture vanish or grow
// beyond REEL_MAX_PICTURE_SIDE, is a damaged one: the pixels are taken as square.
PictureSize DisplaySize(int width, int height, AVRational sample_aspect_ratio, Orientation orientation);

// A decoded picture's shape; its sample_aspect_ratio is the one to show it with
// (the decoder sets the stream's own where the container gives one).
PictureSize DisplaySize(const AVFrame& frame, Orientation orientation);

}  // namespace reel
