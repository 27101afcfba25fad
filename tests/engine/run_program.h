// Starts a program as a child process with standard input at its end, collects
// every byte it writes to standard output, and waits for its exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine_test {

struct ProgramRun {
  std::string output;
  int exit_status = -1;  // -1 when it did not exit normally
};

// environment replaces the child's whole environment.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);

// This process's environment without the named variables.
std::map<std::string, std::string> EnvironmentWithout(const std::vector<std::string>& names);

}  // namespace engine_test
