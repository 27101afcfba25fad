#pragma once

#include <string>

namespace test_engine {

// The log holds "loaded" when the library is loaded, one line per call (see
// call_record.h), and "fault_instruction=<address>" before a scripted fault.
//
// Appends one line to the file that REEL_TEST_LOG names (nothing without it).
// The file is opened and closed for every line, so a test can read the log
// while the program waits, and nothing is lost when the process ends abruptly.
void AppendLogLine(const std::string& line);

}  // namespace test_engine
