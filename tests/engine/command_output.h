// What a command writes to its standard output: the window tests ask X's own tools
// and ffmpeg's screen grab what the display shows.
#pragma once

#include <cstdio>
#include <string>

namespace engine_test {

inline std::string CommandOutput(const std::string& command) {
  std::string bytes;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.append(buffer, got);
  pclose(pipe);
  return bytes;
}

}  // namespace engine_test
