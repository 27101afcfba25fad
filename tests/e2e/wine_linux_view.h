// The Linux side of a Windows child running under Wine. Windows cannot tell
// whether a thread waits for an object or sleeps; under Wine the child is a
// Linux process, and Z:\proc shows what its main thread is blocked in.
#pragma once

#include <optional>
#include <string>

namespace wine {

// A first command-line token that no other process on the machine starts with:
// Wine shows the Windows command line as the Linux one, so the child can be
// found by it.
std::string UniqueProgramName();

class LinuxView {
 public:
  explicit LinuxView(std::string program_name) : program_name_(std::move(program_name)) {}

  // Blocked waiting for a Windows object: a pending read of a pipe among them.
  bool WaitingForAnObject();
  bool Sleeping();
  // How often the main thread has given up the processor to wait (0 while the
  // process is not found yet).
  long VoluntarySwitches();

 private:
  struct SystemCall {
    long number;
    unsigned long arguments[3];
  };
  const std::string* Directory();  // Z:\proc\<pid>, null while not found
  std::optional<SystemCall> BlockedSystemCall();

  std::string program_name_;
  std::optional<std::string> directory_;
};

}  // namespace wine
