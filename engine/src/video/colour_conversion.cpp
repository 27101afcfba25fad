#include "video/colour_conversion.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace reel {
namespace {

bool HighDefinition(const AVFrame& frame) { return frame.width >= 1280 || frame.height > 576; }

bool FullRangeFormat(AVPixelFormat format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
         format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

// swscale's name for the matrix; BT.2020's constant-luminance variant is shown as
// its non-constant one, the nearest swscale has. Matrices it lacks (YCgCo, ICtCp,
// ...) get the untagged default.
int SwsColorspace(const AVFrame& frame) {
  switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    default:
      return HighDefinition(frame) ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

}  // namespace

ColourConversion ChooseColourConversion(const AVFrame& frame) {
  ColourConversion conversion;
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  conversion.yuv = descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0 &&
                   descriptor->nb_components >= 3;
  if (!conversion.yuv) return conversion;
  conversion.sws_colorspace = SwsColorspace(frame);
  conversion.full_range = frame.color_range == AVCOL_RANGE_JPEG ||
                          (frame.color_range == AVCOL_RANGE_UNSPECIFIED && FullRangeFormat(format));
  if (frame.chroma_location != AVCHROMA_LOC_UNSPECIFIED) {
    int x = -513;
    int y = -513;
#if LIBAVCODEC_VERSION_MAJOR >= 61
    av_chroma_location_enum_to_pos(&x, &y, frame.chroma_location);
#else
    avcodec_enum_to_chroma_pos(&x, &y, frame.chroma_location);
#endif
    // A location says where a subsampled chroma sample sits among the luma samples
    // it covers. Decoders tag every picture with their codec's default, 4:4:4 ones
    // too, where swscale would take it as an offset and shift the colours half a
    // pixel: along an axis that is not subsampled the chroma stays on its own pixel.
    if (descriptor->log2_chroma_w > 0) conversion.chroma_x = x;
    if (descriptor->log2_chroma_h > 0) conversion.chroma_y = y;
  }
  if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
    if (conversion.sws_colorspace == SWS_CS_ITU601) {
      conversion.by_sdl = true;
      conversion.sdl_mode = conversion.full_range ? SDL_YUV_CONVERSION_JPEG : SDL_YUV_CONVERSION_BT601;
    } else if (conversion.sws_colorspace == SWS_CS_ITU709 && !conversion.full_range) {
      conversion.by_sdl = true;
      conversion.sdl_mode = SDL_YUV_CONVERSION_BT709;
    }
  }
  return conversion;
}

}  // namespace reel
