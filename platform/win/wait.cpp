/*
 * Hands the wait to Sleep, which suspends only the calling thread.
 */
#include <windows.h>

#include "platform.h"

namespace platform {

void WaitMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

}  // namespace platform
