/*
 * Scales the coded width by the sample aspect ratio, keeps the height, then swaps the two for a
 * sideways orientation.
 */
#include "video/picture_shape.h"

#include <utility>

#include "reel.h"

namespace reel {

PictureSize DisplaySize(int width, int height, AVRational sample_aspect_ratio, Orientation orientation) {
  const std::int64_t scaled = sample_aspect_ratio.num > 0 && sample_aspect_ratio.den > 0
                                  ? av_rescale(width, sample_aspect_ratio.num, sample_aspect_ratio.den)
                                  : 0;
  // 720x576 at 16:15 becomes 768x576, and 576x768 after a quarter turn; the ratio applies to the
  // coded width, so the swap comes last.
  PictureSize size{scaled >= 1 && scaled <= REEL_MAX_PICTURE_SIDE ? static_cast<int>(scaled) : width, height};
  if (orientation.Sideways()) std::swap(size.width, size.height);
  return size;
}

PictureSize DisplaySize(const AVFrame& frame, Orientation orientation) {
  return DisplaySize(frame.width, frame.height, frame.sample_aspect_ratio, orientation);
}

}  // namespace reel
