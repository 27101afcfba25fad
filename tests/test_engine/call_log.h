#pragma once

#include <string>

namespace test_engine {

// Appends one line to the file that REEL_TEST_LOG names (nothing without it).
// The file is opened and closed for every line, so a test can read the log
// while the program waits, and nothing is lost when the process ends abruptly.
void AppendLogLine(const std::string& line);

}  // namespace test_engine
