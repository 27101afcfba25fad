// One call as the test engine logs it: the entry point's name, then each
// argument as name=value. Handles and integers print in decimal, texts in double
// quotes with every byte outside printable ASCII (and " and \) as \xNN, a text
// array as {...} with its count entries and the one after them (the caller's
// terminating null), null pointers as null. The exception record prints as #N, N
// counting the distinct records seen; the first time a record is seen ":zero" or
// ":nonzero" says whether all its bytes were zero. An event to fill prints as out
// (null when null).
#pragma once

#include <string>

#include "reel_api.h"

namespace test_engine {

class CallRecord {
 public:
  CallRecord(const char* entry_point, const char* argument_names);

  void Add(const ReelInstance* handle);
  void Add(const ReelInput* handle);
  void Add(int value);
  void Add(const char* text);
  void Add(const char* const* texts);
  void Add(ReelException* record);
  void Add(ReelEvent* event);

  const std::string& entry_point() const { return entry_point_; }
  const std::string& line() const { return line_; }
  ReelException* record() const { return record_; }
  int last_integer() const { return last_integer_; }

 private:
  void Append(const std::string& value);

  std::string entry_point_;
  std::string names_;  // "(a, b, c)" as the entry-point list spells them
  std::size_t next_name_ = 1;
  std::string line_;
  ReelException* record_ = nullptr;
  int last_integer_ = 0;  // a text array's count
};

}  // namespace test_engine
