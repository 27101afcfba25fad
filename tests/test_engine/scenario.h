// What the test engine does at each call: read once, from the file that the
// environment variable REEL_TEST_SCENARIO names (no variable: every call takes
// its default). One rule a line:
//
//   <entry point>[#<call number>] return <value>
//   <entry point>[#<call number>] raise <code> <message>
//   <entry point>[#<call number>] fault
//   <entry point>[#<call number>] hang
//   <entry point>[#<call number>] open <file name>
//
// A rule without a call number holds for every call of that entry point; a
// numbered rule (1 for the first call) wins over it. <value> is read as the entry
// point's result type: handles as unsigned numbers, integers as signed ones or
// as their bits (0xFFFFFFFF is -1 for an int), both also in 0x hexadecimal;
// reals as strtod reads them (nan, -nan, inf, -0, 1e40, 0x1p120).
// <message> is null or a double-quoted text in which \xNN, \\ and \" stand for
// one byte each; the call returns with the record raised. "fault" writes to
// address 0 after logging the call; "hang" never returns after logging it, as a
// call that waits for a lock that a faulting call still holds. "open" opens the
// file (a double-quoted text as above) for reading and keeps it open for the rest
// of the process, as a real engine holds the file it plays. Blank lines and
// lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace test_engine {

struct Raise {
  std::int32_t code = 0;
  std::optional<std::string> message;  // nullopt: a null message
};

// What one call does, beyond its logging. The pointers stay valid for the whole
// process, so a raised message outlives every record that points to it.
struct Plan {
  const std::string* result = nullptr;  // null: the entry point's default
  const Raise* raise = nullptr;
  bool fault = false;
  bool hang = false;
  const std::string* open_file = nullptr;  // null: none
};

class Scenario {
 public:
  // The process's scenario; a scenario that cannot be read ends the process
  // with a message on standard error.
  static const Scenario& Current();

  static Scenario Parse(const std::string& text);
  Plan PlanFor(const std::string& entry_point, int call_number) const;

 private:
  struct Rules {
    std::optional<std::string> result;
    std::optional<Raise> raise;
    bool fault = false;
    bool hang = false;
    std::optional<std::string> open_file;
  };
  static constexpr int kEveryCall = 0;
  std::map<std::pair<std::string, int>, Rules> rules_;
};

}  // namespace test_engine
