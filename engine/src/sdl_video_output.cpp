// The video output in an SDL window. Made, used and destroyed on the session's
// presenting thread, the one thread that drives SDL video while it holds the lease.
// Each frame's colours are converted as the frame says (colour_conversion.h), and
// the picture is turned as the file's display matrix says.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/opt.h>
}

#include "colour_conversion.h"
#include "sdl_library.h"
#include "video_output.h"
#include "window_geometry.h"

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
    if (!Upload(frame)) return;
    Render();
    ++frames_presented_;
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

  bool Upload(const AVFrame& frame) {
    const ColourConversion conversion = ChooseColourConversion(frame);
    // SDL reads its YUV mode, a process-wide setting, whenever it converts or draws
    // a YUV texture. Only this thread drives SDL video, so setting it here and
    // before every drawing is enough.
    yuv_mode_ = conversion.sdl_mode;
    SDL_SetYUVConversionMode(yuv_mode_);
    const Uint32 texture_format = conversion.by_sdl ? SDL_PIXELFORMAT_IYUV : SDL_PIXELFORMAT_RGB888;
    if (texture_ == nullptr || frame.width != texture_width_ || frame.height != texture_height_ ||
        texture_format != texture_format_) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, texture_format, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
      if (texture_ == nullptr) return false;
      texture_width_ = frame.width;
      texture_height_ = frame.height;
      texture_format_ = texture_format;
    }
    if (conversion.by_sdl) {
      return SDL_UpdateYUVTexture(texture_, nullptr, frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1],
                                  frame.data[2], frame.linesize[2]) == 0;
    }
    return ConvertIntoTexture(frame, conversion);
  }

  // swscale writes the frame's RGB straight into the texture.
  bool ConvertIntoTexture(const AVFrame& frame, const ColourConversion& conversion) {
    if (!PrepareScaler(frame, conversion)) return false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
    uint8_t* const planes[4] = {static_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
    const int strides[4] = {pitch, 0, 0, 0};
    sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    SDL_UnlockTexture(texture_);
    return true;
  }

  // A scaler for the frame's size, pixel format and colours, kept while they last.
  bool PrepareScaler(const AVFrame& frame, const ColourConversion& conversion) {
    const ScalerKey key{frame.width, frame.height, frame.format, conversion};
    if (scaler_ && key == scaler_key_) return true;
    scaler_.reset(sws_alloc_context());
    if (!scaler_) return false;
    SwsContext* scaler = scaler_.get();
    av_opt_set_int(scaler, "srcw", frame.width, 0);
    av_opt_set_int(scaler, "srch", frame.height, 0);
    av_opt_set_int(scaler, "src_format", WithoutRange(static_cast<AVPixelFormat>(frame.format)), 0);
    av_opt_set_int(scaler, "dstw", frame.width, 0);
    av_opt_set_int(scaler, "dsth", frame.height, 0);
    av_opt_set_int(scaler, "dst_format", kTexturePixels, 0);
    // Rounded accurately, not by swscale's quicker approximation. Interpolating the
    // chroma to every pixel across (SWS_FULL_CHR_H_INT) would triple the time of a
    // 10-bit 1080p frame, to about 14 ms, for a difference at colour edges only.
    av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
    av_opt_set_int(scaler, "src_h_chr_pos", conversion.chroma_x, 0);
    av_opt_set_int(scaler, "src_v_chr_pos", conversion.chroma_y, 0);
    if (sws_init_context(scaler, nullptr, nullptr) < 0) {
      scaler_.reset();
      return false;
    }
    if (conversion.yuv) {
      sws_setColorspaceDetails(scaler, sws_getCoefficients(conversion.sws_colorspace), conversion.full_range ? 1 : 0,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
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

  // The last frame, turned as the file says and letterboxed to the display shape in
  // whatever size the window has.
  void Render() {
    SDL_SetYUVConversionMode(yuv_mode_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_ != nullptr) {
      int width = 0;
      int height = 0;
      SDL_GetRendererOutputSize(renderer_, &width, &height);
      const double scale = std::min(static_cast<double>(width) / geometry_.display_width,
                                    static_cast<double>(height) / geometry_.display_height);
      const auto box_width = static_cast<float>(static_cast<int>(geometry_.display_width * scale));
      const auto box_height = static_cast<float>(static_cast<int>(geometry_.display_height * scale));
      const Orientation& orientation = geometry_.orientation;
      // SDL mirrors the texture, then turns it about the middle of the rectangle it
      // is drawn to; a picture turned sideways is drawn to the box's transpose.
      SDL_FRect target;
      target.w = orientation.Sideways() ? box_height : box_width;
      target.h = orientation.Sideways() ? box_width : box_height;
      target.x = (static_cast<float>(width) - target.w) / 2;
      target.y = (static_cast<float>(height) - target.h) / 2;
      if (orientation == Orientation{}) {
        target.x = std::floor(target.x);
        target.y = std::floor(target.y);
        SDL_RenderCopyF(renderer_, texture_, nullptr, &target);
      } else {
        SDL_RenderCopyExF(renderer_, texture_, nullptr, &target, 90.0 * orientation.quarter_turns, nullptr,
                          orientation.mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
      }
    }
    SDL_RenderPresent(renderer_);
  }

  struct ScalerKey {
    int width;
    int height;
    int format;
    ColourConversion conversion;
    bool operator==(const ScalerKey&) const = default;
  };
  // SDL's XRGB8888, as swscale names its bytes on this machine's byte order.
  static constexpr AVPixelFormat kTexturePixels = AV_PIX_FMT_0RGB32;

  std::unique_ptr<SdlLease> lease_;  // first in, last out: SDL video outlives the window
  VideoGeometry geometry_;
  std::shared_ptr<FullscreenPort> port_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  Uint32 texture_format_ = SDL_PIXELFORMAT_UNKNOWN;
  SDL_YUV_CONVERSION_MODE yuv_mode_ = SDL_YUV_CONVERSION_BT601;
  ScalerPtr scaler_;
  ScalerKey scaler_key_{};
};

}  // namespace

std::unique_ptr<VideoOutput> MakeSdlVideoOutput(const std::string& title, VideoGeometry geometry,
                                                std::shared_ptr<FullscreenPort> port, std::string& reason) {
  std::unique_ptr<SdlLease> lease = SdlLease::Acquire(SdlLease::Kind::kVideo, reason);
  if (!lease) return nullptr;
  auto output = std::make_unique<SdlVideoOutput>(std::move(lease), geometry, std::move(port));
  if (!output->Open(title, reason)) return nullptr;
  return output;
}

}  // namespace reel
