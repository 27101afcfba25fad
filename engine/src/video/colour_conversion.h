// How a decoded frame's colours become the screen's RGB. SDL converts 8-bit 4:2:0
// YUV itself, by BT.601 or BT.709 at limited range or by BT.601 at full range
// (JPEG's); for anything else, swscale converts the frame with its own matrix,
// range and chroma siting into RGB that SDL shows unchanged. The window and full
// screen show the same texture, so they show the same colours.
#pragma once

#include <SDL2/SDL.h>

#include "media/ffmpeg.h"

namespace reel {

struct ColourConversion {
  // True: an SDL YUV texture (IYUV) converted with sdl_mode. False: swscale
  // writes an RGB texture, reading the frame with the fields below.
  bool by_sdl = false;
  SDL_YUV_CONVERSION_MODE sdl_mode = SDL_YUV_CONVERSION_BT601;
  bool yuv = true;                   // false for RGB and grey pictures, which need no matrix
  int sws_colorspace = SWS_CS_ITU601;  // the frame's matrix, as swscale names it
  bool full_range = false;
  int chroma_x = -513;  // the chroma samples' place, in 1/256 of a luma pixel;
  int chroma_y = -513;  // -513: not said, swscale's own default
  bool operator==(const ColourConversion&) const = default;
};

// The frame's tagged matrix and range; an untagged frame is BT.601 when it is SD
// and BT.709 when it is HD (1280 wide or more, or taller than 576 lines), at
// limited range unless its pixel format is a full-range one.
ColourConversion ChooseColourConversion(const AVFrame& frame);

}  // namespace reel
