#include <cerrno>

#include "system_traits.h"

namespace e2e {

const int kDeviceFullStatus = ENOSPC;
const int kReaderGoneStatus = EPIPE;
const bool kSettingDropsLineEnd = true;
const bool kTerminalAvailable = true;

// The suite runs with LC_ALL=C.UTF-8: the narrow names are UTF-8 already.
std::vector<SystemFileName> SystemFileNames() {
  return {
      {"WithQuotesAndBackslashes", "\"C:\\films\\a\".avi", "\\x22C:\\x5cfilms\\x5ca\\x22.avi"},
      {"TwoByteCharacters", "vid\xc3\xa9o \xc3\xbc.avi", "vid\\xc3\\xa9o \\xc3\\xbc.avi"},
      {"ThreeByteCharacters", "\xe4\xb8\xad\xe6\x96\x87.avi", "\\xe4\\xb8\\xad\\xe6\\x96\\x87.avi"},
  };
}

}  // namespace e2e
