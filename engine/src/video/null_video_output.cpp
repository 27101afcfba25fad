/*
 * Takes frames without showing them: Present only counts, Service always returns true, so playback
 * is never ended from here as by a closed window, and the absent service interval adds no wake-ups
 * to the presenter's waits.
 */
#include "video/video_output.h"

namespace reel {
namespace {

class NullVideoOutput final : public VideoOutput {
 public:
  explicit NullVideoOutput(std::shared_ptr<FullscreenPort> port) : port_(std::move(port)) {}
  void Present(const AVFrame&) override { ++frames_presented_; }
  bool Service() override { return true; }
  std::optional<std::chrono::milliseconds> ServiceInterval() const override { return std::nullopt; }
  FullscreenPort& port() override { return *port_; }

 private:
  std::shared_ptr<FullscreenPort> port_;
};

}  // namespace

std::unique_ptr<VideoOutput> MakeNullVideoOutput(std::shared_ptr<FullscreenPort> port) {
  return std::make_unique<NullVideoOutput>(std::move(port));
}

}  // namespace reel
