// What differs between the systems the suite runs on, beyond how the program is
// pointed at an engine (engine_location.h): error codes, the setting's store,
// the narrow character set, what a command line can carry and what a child can
// be given. One implementation per system (system_traits_<system>.cpp).
#pragma once

#include <string>
#include <vector>

namespace e2e {

// Exit statuses: the system's error code of a write to a full device, and of a
// write into a pipe whose reader has gone, reduced modulo 256.
extern const int kDeviceFullStatus;
extern const int kReaderGoneStatus;

// Whether one line end after the stored setting is dropped (a file written by
// an editor has one; a registry value has none to drop).
extern const bool kSettingDropsLineEnd;

// Whether a child can be given a terminal (ChildOptions::Output::kTerminal).
extern const bool kTerminalAvailable;

// File names only this system writes this way: in its narrow character set, or
// with characters its command line treats specially; and their bytes as the
// engine's log shows them, in UTF-8.
struct SystemFileName {
  std::string name;
  std::string argument;
  std::string logged;
};
std::vector<SystemFileName> SystemFileNames();

}  // namespace e2e
