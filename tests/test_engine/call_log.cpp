/*
 * Appends lines to the test engine's log; a path that is set but cannot be opened ends the process
 * instead of leaving calls unlogged.
 */
#include "call_log.h"

#include <cstdio>
#include <cstdlib>

namespace test_engine {

void AppendLogLine(const std::string& line) {
  const char* path = std::getenv("REEL_TEST_LOG");
  if (path == nullptr || *path == '\0') return;
  std::FILE* log = std::fopen(path, "ab");
  if (log == nullptr) {
    std::fprintf(stderr, "test engine: cannot open log %s\n", path);
    std::abort();
  }
  std::fwrite(line.data(), 1, line.size(), log);
  std::fputc('\n', log);
  std::fclose(log);
}

}  // namespace test_engine
