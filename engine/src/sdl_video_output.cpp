// The video output in an SDL window. Made, used and destroyed on the session's
// presenting thread, the one thread that drives SDL video while it holds the lease.
#include <SDL2/SDL.h>

#include <algorithm>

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
    if (texture_ == nullptr || frame.width != texture_width_ || frame.height != texture_height_) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                   frame.height);
      if (texture_ == nullptr) return false;
      texture_width_ = frame.width;
      texture_height_ = frame.height;
    }
    const AVFrame* planar = &frame;
    if (frame.format != AV_PIX_FMT_YUV420P && frame.format != AV_PIX_FMT_YUVJ420P) {
      planar = Convert(frame);
      if (planar == nullptr) return false;
    }
    return SDL_UpdateYUVTexture(texture_, nullptr, planar->data[0], planar->linesize[0], planar->data[1],
                                planar->linesize[1], planar->data[2], planar->linesize[2]) == 0;
  }

  // Frames in any other pixel format go through swscale to the texture's YUV 4:2:0.
  const AVFrame* Convert(const AVFrame& frame) {
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height,
                                       static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) return nullptr;
    if (!converted_ || converted_->width != frame.width || converted_->height != frame.height) {
      converted_ = NewFrame();
      converted_->format = AV_PIX_FMT_YUV420P;
      converted_->width = frame.width;
      converted_->height = frame.height;
      // A frame without its buffers is never kept: the next frame would be written into nothing.
      if (av_frame_get_buffer(converted_.get(), 0) < 0) {
        converted_.reset();
        return nullptr;
      }
    }
    sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, converted_->data, converted_->linesize);
    return converted_.get();
  }

  // The last frame, letterboxed to the display shape in whatever size the window has.
  void Render() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_ != nullptr) {
      int width = 0;
      int height = 0;
      SDL_GetRendererOutputSize(renderer_, &width, &height);
      const double scale = std::min(static_cast<double>(width) / geometry_.display_width,
                                    static_cast<double>(height) / geometry_.display_height);
      SDL_Rect target;
      target.w = static_cast<int>(geometry_.display_width * scale);
      target.h = static_cast<int>(geometry_.display_height * scale);
      target.x = (width - target.w) / 2;
      target.y = (height - target.h) / 2;
      SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
  }

  std::unique_ptr<SdlLease> lease_;  // first in, last out: SDL video outlives the window
  VideoGeometry geometry_;
  std::shared_ptr<FullscreenPort> port_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  ScalerPtr scaler_;
  FramePtr converted_;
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
