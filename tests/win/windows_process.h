// Starts a Windows program with a raw command line and collects what it writes.
#pragma once

#include <windows.h>

#include <string>

struct ProcessOutcome {
  std::string output;       // every byte of its standard output
  unsigned long exit_code;  // as GetExitCodeProcess tells it
};

// A Unix path, as the build passes it, turned into the Z: path Wine gives it;
// a Windows path comes back as it is.
std::string WindowsPath(const std::string& path);

// Runs `program` with `command_line` exactly as GetCommandLineA will show it,
// `input` on its standard input (then closed) and a pipe as standard output.
ProcessOutcome RunProcess(const std::string& program, const std::string& command_line,
                          const std::string& input = {});

// As RunProcess, with the given standard handles (inheritable, or null for
// none); returns the exit code.
unsigned long RunWithHandles(const std::string& program, const std::string& command_line, HANDLE input,
                             HANDLE output);
