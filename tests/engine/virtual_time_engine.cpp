// The test build's time hooks (virtual_time_engine.h), on the core's own time base.
#include "virtual_time_engine.h"

#include <memory>
#include <mutex>
#include <new>

#include "playback/time_base.h"

namespace {

std::mutex latest_mutex;  // guards latest; takes no other lock
std::shared_ptr<reel::VirtualTime> latest;

}  // namespace

extern "C" {

REEL_EXPORT int reel_testing_use_virtual_time(void) {
  try {
    auto time = std::make_shared<reel::VirtualTime>(reel::VirtualTime::Mode::kManual);
    reel::SetDefaultTimeBaseForTesting(time);
    std::lock_guard lock(latest_mutex);
    latest = std::move(time);
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

REEL_EXPORT void reel_testing_advance_time(long long microseconds) {
  std::lock_guard lock(latest_mutex);
  if (latest) latest->Advance(static_cast<double>(microseconds) / 1e6);
}

REEL_EXPORT void reel_testing_use_real_time(void) {
  reel::SetDefaultTimeBaseForTesting(nullptr);
  std::lock_guard lock(latest_mutex);
  latest.reset();
}

}  // extern "C"
