#include <windows.h>

#include "system_traits.h"

namespace e2e {

const int kDeviceFullStatus = ERROR_DISK_FULL % 256;
const int kReaderGoneStatus = ERROR_NO_DATA % 256;
const bool kSettingDropsLineEnd = false;
// Wine gives a Windows parent no pseudo-terminal to hand on.
const bool kTerminalAvailable = false;

// Names in code page 1252, Wine's ANSI code page for the C locale; a command
// line cannot carry a double quote inside an argument, but backslashes pass.
std::vector<SystemFileName> SystemFileNames() {
  return {
      {"WithBackslashes", "C:\\films\\a.avi", "C:\\x5cfilms\\x5ca.avi"},
      {"TwoByteCharacters", "caf\xe9 \xfc.avi", "caf\\xc3\\xa9 \\xc3\\xbc.avi"},
      {"ThreeByteCharacters", "\x80 \x99.avi", "\\xe2\\x82\\xac \\xe2\\x84\\xa2.avi"},
  };
}

}  // namespace e2e
