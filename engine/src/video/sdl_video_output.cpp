// The video output in an SDL window. Made, used and destroyed on the session's
// presenting thread, the one thread that drives SDL video while it holds the lease.
// Each frame's colours are converted as the frame says (colour_conversion.h), the
// picture is turned as the file's display matrix says and shown at its own shape,
// scaled with filtering to the window or the screen.
#include <SDL2/SDL.h>

#include <algorithm>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "output/sdl_library.h"
#include "video/colour_conversion.h"
#include "video/picture_shape.h"
#include "video/video_output.h"
#include "video/window_geometry.h"

namespace reel {
namespace {

constexpr std::chrono::milliseconds kServiceInterval{10};

class SdlVideoOutput final : public VideoOutput {
 public:
  SdlVideoOutput(std::unique_ptr<SdlLease> lease, VideoGeometry geometry, std::shared_ptr<FullscreenPort> port)
      : lease_(std::move(lease)), geometry_(geometry), port_(std::move(port)) {}

  ~SdlVideoOutput() override {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }

  bool Open(const std::string& title, std::string& reason) {
    SDL_Rect usable{0, 0, geometry_.display_width, geometry_.display_height};
    SDL_GetDisplayUsableBounds(0, &usable);
    // A video larger than the desktop opens scaled down to fit, keeping its shape.
    const double fit = std::min({1.0, static_cast<double>(usable.w) / geometry_.display_width,
                                 static_cast<double>(usable.h) / geometry_.display_height});
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(1, static_cast<int>(geometry_.display_width * fit)),
                               std::max(1, static_cast<int>(geometry_.display_height * fit)), SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      reason = SDL_GetError();
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
      reason = SDL_GetError();
      return false;
    }
    Render();
    return true;
  }

  void Present(const AVFrame& frame) override {
    av_frame_unref(last_frame_.get());
    if (av_frame_ref(last_frame_.get(), &frame) < 0) return;
    uploaded_ = false;
    if (Render()) ++frames_presented_;
  }

  bool Service() override {
    bool open = true;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) open = false;
      if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          Render();
      }
      if (event.type == SDL_KEYDOWN) {
        // The viewer's own keys: f switches full screen over, Escape leaves it.
        if (event.key.keysym.sym == SDLK_f) port_->Report(SwitchTo(!Fullscreen()));
        if (event.key.keysym.sym == SDLK_ESCAPE && Fullscreen()) port_->Report(SwitchTo(false));
      }
    }
    port_->Serve([this](bool target) { return SwitchTo(target); });
    return open;
  }

  std::optional<std::chrono::milliseconds> ServiceInterval() const override { return kServiceInterval; }
  FullscreenPort& port() override { return *port_; }

 private:
  // SDL keeps its full-screen flag, and the size it asked for, whether or not the
  // switch took effect: with no window manager to grant it, X leaves the window as
  // it was. The window is full screen when it has the flag and, where the system
  // can tell its real size, covers its whole display.
  bool Fullscreen() const {
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) return false;
    const std::optional<WindowSize> size = SystemWindowSize(window_);
    SDL_Rect display{};
    if (!size || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &display) != 0) return true;
    return size->width >= display.w && size->height >= display.h;
  }

  // SDL returns once the window manager has carried the switch out (or given up
  // waiting for it); the window then shows the last frame again at its new size.
  bool SwitchTo(bool on) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_PumpEvents();
    Render();
    return Fullscreen();
  }

  struct ScalerKey {
    int width;  // the picture's
    int height;
    int format;
    int texture_width;
    int texture_height;
    AVPixelFormat texture_pixels;
    ColourConversion conversion;
    bool operator==(const ScalerKey&) const = default;
  };
  // SDL's XRGB8888 and ARGB8888, as swscale names their bytes on this machine's byte order.
  static constexpr AVPixelFormat kTexturePixels = AV_PIX_FMT_0RGB32;
  static constexpr AVPixelFormat kTexturePixelsWithAlpha = AV_PIX_FMT_RGB32;

  // Where the last picture goes in an output of that size: its own shape (which
  // may change from one picture to the next), as large as fits, centred; and the
  // size of the texture it is drawn from.
  struct Layout {
    SDL_FRect target;  // in the texture's own axes, before SDL turns it
    int texture_width;
    int texture_height;
  };
  Layout LayOut(int output_width, int output_height) const {
    const AVFrame& frame = *last_frame_;
    const PictureSize shown = DisplaySize(frame, geometry_.orientation);
    const double scale = std::min(static_cast<double>(output_width) / shown.width,
                                  static_cast<double>(output_height) / shown.height);
    const int box_width = std::max(1, static_cast<int>(shown.width * scale));
    const int box_height = std::max(1, static_cast<int>(shown.height * scale));
    const int box_x = (output_width - box_width) / 2;
    const int box_y = (output_height - box_height) / 2;
    // SDL mirrors the texture, then turns it about the middle of the rectangle it
    // is drawn to; a picture turned sideways is drawn to the box's transpose, about
    // the box's middle, so that the turned picture covers the box's whole pixels.
    const bool sideways = geometry_.orientation.Sideways();
    const int drawn_width = sideways ? box_height : box_width;
    const int drawn_height = sideways ? box_width : box_height;
    Layout layout;
    layout.target.x = static_cast<float>(box_x) + static_cast<float>(box_width - drawn_width) / 2;
    layout.target.y = static_cast<float>(box_y) + static_cast<float>(box_height - drawn_height) / 2;
    layout.target.w = static_cast<float>(drawn_width);
    layout.target.h = static_cast<float>(drawn_height);
    // The renderer's linear filter reads the four texels nearest to each pixel: it
    // interpolates a picture made larger, but one made smaller along either axis
    // would skip texels (a fine pattern turns into moire). That one swscale scales
    // to the drawn size itself, weighing every texel that a pixel covers.
    const bool smaller = drawn_width < frame.width || drawn_height < frame.height;
    layout.texture_width = smaller ? drawn_width : frame.width;
    layout.texture_height = smaller ? drawn_height : frame.height;
    return layout;
  }

  // The last picture, in a texture of the given size.
  bool Upload(int width, int height) {
    const AVFrame& frame = *last_frame_;
    const ColourConversion conversion = ChooseColourConversion(frame);
    const bool by_sdl = conversion.by_sdl && width == frame.width && height == frame.height;
    // A picture with alpha is shown as composed on black, as it is drawn onto the
    // black that the output is cleared to.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    const bool alpha = descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    const Uint32 texture_format =
        by_sdl ? SDL_PIXELFORMAT_IYUV : (alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
    // SDL reads its YUV mode, a process-wide setting, whenever it makes, converts or
    // draws a YUV texture. Only this thread drives SDL video, so setting it here and
    // before every drawing is enough.
    if (by_sdl) {
      yuv_mode_ = conversion.sdl_mode;
      SDL_SetYUVConversionMode(yuv_mode_);
    }
    if (!PrepareTexture(width, height, texture_format)) return false;
    SDL_SetTextureBlendMode(texture_, alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    if (by_sdl) {
      return SDL_UpdateYUVTexture(texture_, nullptr, frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1],
                                  frame.data[2], frame.linesize[2]) == 0;
    }
    return ConvertIntoTexture(conversion, width, height, alpha ? kTexturePixelsWithAlpha : kTexturePixels);
  }

  bool PrepareTexture(int width, int height, Uint32 format) {
    // SDL's renderers choose a YUV texture's conversion when they make it.
    if (texture_ != nullptr && width == texture_width_ && height == texture_height_ && format == texture_format_ &&
        (format != SDL_PIXELFORMAT_IYUV || yuv_mode_ == texture_yuv_mode_))
      return true;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    texture_width_ = texture_height_ = 0;
    if (texture_ == nullptr) return false;
    // Nearest-neighbour is SDL's default, which shows a scaled picture blocky.
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    texture_width_ = width;
    texture_height_ = height;
    texture_format_ = format;
    texture_yuv_mode_ = yuv_mode_;
    return true;
  }

  // swscale writes the last picture's RGB straight into the texture, at its size.
  bool ConvertIntoTexture(const ColourConversion& conversion, int width, int height, AVPixelFormat pixels) {
    const AVFrame& frame = *last_frame_;
    if (!PrepareScaler(ScalerKey{frame.width, frame.height, frame.format, width, height, pixels, conversion}))
      return false;
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &texels, &pitch) != 0) return false;
    uint8_t* const planes[4] = {static_cast<uint8_t*>(texels), nullptr, nullptr, nullptr};
    const int strides[4] = {pitch, 0, 0, 0};
    sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    SDL_UnlockTexture(texture_);
    return true;
  }

  // A scaler for the picture's size, pixel format and colours and the texture's
  // size and pixels, kept while they last.
  bool PrepareScaler(const ScalerKey& key) {
    if (scaler_ && key == scaler_key_) return true;
    scaler_.reset(sws_alloc_context());
    if (!scaler_) return false;
    SwsContext* scaler = scaler_.get();
    av_opt_set_int(scaler, "srcw", key.width, 0);
    av_opt_set_int(scaler, "srch", key.height, 0);
    av_opt_set_int(scaler, "src_format", WithoutRange(static_cast<AVPixelFormat>(key.format)), 0);
    av_opt_set_int(scaler, "dstw", key.texture_width, 0);
    av_opt_set_int(scaler, "dsth", key.texture_height, 0);
    av_opt_set_int(scaler, "dst_format", key.texture_pixels, 0);
    // Bilinear, rounded accurately rather than by swscale's quicker approximation.
    // Interpolating the chroma to every pixel across (SWS_FULL_CHR_H_INT) would
    // triple the time of a 10-bit 1080p frame, to about 14 ms, for a difference at
    // colour edges only.
    av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
    av_opt_set_int(scaler, "src_h_chr_pos", key.conversion.chroma_x, 0);
    av_opt_set_int(scaler, "src_v_chr_pos", key.conversion.chroma_y, 0);
    if (sws_init_context(scaler, nullptr, nullptr) < 0) {
      scaler_.reset();
      return false;
    }
    if (key.conversion.yuv) {
      sws_setColorspaceDetails(scaler, sws_getCoefficients(key.conversion.sws_colorspace),
                               key.conversion.full_range ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                               1 << 16);
    }
    scaler_key_ = key;
    return true;
  }

  // The full-range pixel formats are their plain twins with the range set apart;
  // swscale takes the range from the conversion.
  static AVPixelFormat WithoutRange(AVPixelFormat format) {
    switch (format) {
      case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
      case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
      case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
      case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
      case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
      default: return format;
    }
  }

  // The last picture, turned as the file says and letterboxed to its shape in
  // whatever size the output has; false when there is none to draw.
  bool Render() {
    SDL_SetYUVConversionMode(yuv_mode_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    bool drawn = false;
    if (last_frame_->data[0] != nullptr) {
      int width = 0;
      int height = 0;
      SDL_GetRendererOutputSize(renderer_, &width, &height);
      const Layout layout = LayOut(std::max(1, width), std::max(1, height));
      // A texture of another size is filled again from the picture: after a resize,
      // one that swscale scaled has the old size.
      if (!uploaded_ || layout.texture_width != texture_width_ || layout.texture_height != texture_height_)
        uploaded_ = Upload(layout.texture_width, layout.texture_height);
      if (uploaded_) {
        const Orientation& orientation = geometry_.orientation;
        if (orientation == Orientation{}) {
          SDL_RenderCopyF(renderer_, texture_, nullptr, &layout.target);
        } else {
          SDL_RenderCopyExF(renderer_, texture_, nullptr, &layout.target, 90.0 * orientation.quarter_turns, nullptr,
                            orientation.mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        }
        drawn = true;
      }
    }
    SDL_RenderPresent(renderer_);
    return drawn;
  }


  std::unique_ptr<SdlLease> lease_;  // first in, last out: SDL video outlives the window
  VideoGeometry geometry_;
  std::shared_ptr<FullscreenPort> port_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  FramePtr last_frame_ = NewFrame();  // the picture shown, kept to draw it again at another size
  bool uploaded_ = false;             // whether the texture holds it
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  Uint32 texture_format_ = SDL_PIXELFORMAT_UNKNOWN;
  SDL_YUV_CONVERSION_MODE yuv_mode_ = SDL_YUV_CONVERSION_BT601;
  SDL_YUV_CONVERSION_MODE texture_yuv_mode_ = SDL_YUV_CONVERSION_BT601;
  ScalerPtr scaler_;
  ScalerKey scaler_key_{};
};

}  // namespace

std::unique_ptr<VideoOutput> MakeSdlVideoOutput(const WindowRequest& request, std::string& reason) {
  std::unique_ptr<SdlLease> lease = SdlLease::Acquire(SdlLease::Kind::kVideo, request.given_up, reason);
  if (!lease) return nullptr;
  auto output = std::make_unique<SdlVideoOutput>(std::move(lease), request.geometry, request.port);
  if (!output->Open(request.title, reason)) return nullptr;
  return output;
}

}  // namespace reel
