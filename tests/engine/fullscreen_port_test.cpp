// Full-screen requests: carried out at once on the null output, by the presenting
// thread for a window, and refused once the output has closed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/engine_error.h"
#include "video/fullscreen_port.h"

namespace reel {
namespace {

TEST(FullscreenPort, WithoutAPresenterSwitchesAtOnce) {
  FullscreenPort port(false);
  EXPECT_FALSE(port.Get());
  port.Set(true);
  EXPECT_TRUE(port.Get());
  port.Toggle();
  EXPECT_FALSE(port.Get());
}

TEST(FullscreenPort, AWindowsRequestReturnsOnlyOnceThePresenterCarriedItOut) {
  FullscreenPort port(true);
  std::atomic<bool> window_full{false};
  std::atomic<bool> presenting{true};
  std::thread presenter([&] {
    while (presenting) {
      port.Serve([&](bool target) {
        window_full = target;
        return target;
      });
      std::this_thread::yield();
    }
  });
  port.Set(true);
  EXPECT_TRUE(window_full) << "returned before the switch";
  EXPECT_TRUE(port.Get());
  port.Toggle();
  EXPECT_FALSE(window_full);
  EXPECT_FALSE(port.Get());
  presenting = false;
  presenter.join();
}

TEST(FullscreenPort, ReportsWhatTheWindowEndedUpIn) {
  FullscreenPort port(true);
  std::thread presenter([&] {
    // A window manager that refuses full screen.
    while (!port.Get()) {
      bool served = false;
      port.Serve([&](bool) {
        served = true;
        return false;
      });
      if (served) break;
      std::this_thread::yield();
    }
  });
  port.Set(true);
  presenter.join();
  EXPECT_FALSE(port.Get());
}

TEST(FullscreenPort, CloseFailsAWaitingRequestAndLaterOnes) {
  FullscreenPort port(true);
  std::thread closer([&] { port.Close(); });  // the presenter ends without serving
  EXPECT_THROW(port.Set(true), EngineError);
  closer.join();
  EXPECT_THROW(port.Toggle(), EngineError);
  EXPECT_FALSE(port.Get());
  FullscreenPort null_output(false);
  null_output.Set(true);
  null_output.Close();
  EXPECT_FALSE(null_output.Get());
  EXPECT_THROW(null_output.Set(true), EngineError);
}

}  // namespace
}  // namespace reel
