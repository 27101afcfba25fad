// Where a session's frames go: an SDL window, or the null output that takes each
// frame at its time and only counts it. Everything but port() is called on the
// session's presenting thread, which also makes and destroys the output.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/ffmpeg.h"
#include "video/fullscreen_port.h"
#include "video/orientation.h"

namespace reel {

struct VideoGeometry {
  int display_width;  // as shown: turned when the orientation is sideways
  int display_height;
  Orientation orientation;
};

class VideoOutput {
 public:
  virtual ~VideoOutput() = default;
  virtual void Present(const AVFrame& frame) = 0;
  // Window events and waiting full-screen requests; false once the viewer closed the window.
  virtual bool Service() = 0;
  // The longest the presenting thread may wait between two Service calls.
  virtual std::optional<std::chrono::milliseconds> ServiceInterval() const = 0;
  virtual FullscreenPort& port() = 0;
  std::uint64_t frames_presented() const { return frames_presented_.load(); }

 protected:
  std::atomic<std::uint64_t> frames_presented_{0};
};

// What a window is opened with, on the thread that will present in it.
struct WindowRequest {
  std::string title;
  VideoGeometry geometry;
  std::shared_ptr<FullscreenPort> port;
  // Whether the window is no longer wanted (the playback stopped or ended): the
  // opener then ends as soon as it can.
  std::function<bool()> given_up;
  // Tells the playback, once, why the window will be late (a display server that has
  // not answered yet): it plays on without it, and takes it when it comes.
  std::function<void(const std::string& reason)> tell_late;
};

std::unique_ptr<VideoOutput> MakeNullVideoOutput(std::shared_ptr<FullscreenPort> port);
// Null with a reason when SDL video or the window cannot be had.
std::unique_ptr<VideoOutput> MakeSdlVideoOutput(const WindowRequest& request, std::string& reason);

}  // namespace reel
