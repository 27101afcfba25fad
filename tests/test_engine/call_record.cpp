/*
 * Builds the log line of one call, argument by argument. The constructor puts down the entry
 * point's name, then each Add turns its value into text and Append pairs that with the next name
 * in the list, so the Adds must follow the parameters' order.
 */
#include "call_record.h"
#include "log_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace test_engine {
namespace {

std::string Quoted(const char* text) {
  if (text == nullptr) return "null";
  return "\"" + LogText(text) + "\"";
}

std::string HandleText(const void* handle) { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }

// Records in the order they were first seen; the engine lives as long as the
// process, so this is never released.
std::vector<const void*>& SeenRecords() {
  static auto* seen = new std::vector<const void*>();
  return *seen;
}

}  // namespace

CallRecord::CallRecord(const char* entry_point, const char* argument_names)
    : entry_point_(entry_point), names_(argument_names), line_(entry_point) {}

void CallRecord::Append(const std::string& value) {
  // names_ is "(a, b, c)": each name runs up to the next ", " or the ")".
  const std::size_t end = std::min(names_.find(',', next_name_), names_.size() - 1);
  line_ += ' ' + names_.substr(next_name_, end - next_name_) + '=' + value;
  // With "(a, b)", a ends at the comma at 2 and the next name starts at 4; b then ends at the ")"
  // at 5, where the position stays.
  next_name_ = std::min(end + 2, names_.size() - 1);
}

void CallRecord::Add(const ReelInstance* handle) { Append(HandleText(handle)); }

void CallRecord::Add(const ReelInput* handle) { Append(HandleText(handle)); }

void CallRecord::Add(int value) {
  last_integer_ = value;
  Append(std::to_string(value));
}

void CallRecord::Add(const char* text) { Append(Quoted(text)); }

void CallRecord::Add(const char* const* texts) {
  if (texts == nullptr) return Append("null");
  std::string value = "{";
  // Uses the integer added last as the count, so that argument must come before the array. The
  // bound is inclusive: a count of 3 reads four entries, and a count of zero or less still reads
  // texts[0].
  for (int i = 0; i <= std::max(last_integer_, 0); ++i) value += (i == 0 ? "" : ",") + Quoted(texts[i]);
  Append(value + "}");
}

void CallRecord::Add(ReelEvent* event) { Append(event != nullptr ? "out" : "null"); }

void CallRecord::Add(ReelException* record) {
  record_ = record;
  if (record == nullptr) return Append("null");
  std::vector<const void*>& seen = SeenRecords();
  const auto found = std::find(seen.begin(), seen.end(), record);
  // For a new record, found is the end, so the number is already the place push_back gives it:
  // after two others it prints #3.
  std::string value = "#" + std::to_string(found - seen.begin() + 1);
  if (found == seen.end()) {
    seen.push_back(record);
    unsigned char bytes[sizeof(ReelException)];
    std::memcpy(bytes, record, sizeof bytes);
    value += std::all_of(bytes, bytes + sizeof bytes, [](unsigned char b) { return b == 0; }) ? ":zero" : ":nonzero";
  }
  Append(value);
}

}  // namespace test_engine
