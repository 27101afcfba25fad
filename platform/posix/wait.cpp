/*
 * Sleeps out the whole interval: a signal only interrupts nanosleep, and the loop resumes with
 * what remains.
 */
#include <cerrno>
#include <ctime>

#include "platform.h"

namespace platform {

void WaitMilliseconds(unsigned milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
