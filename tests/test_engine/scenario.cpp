/*
 * Turns scenario text into rules keyed by entry point and call number, and merges them into the
 * plan for one call. Current reads and parses the file on its first use; PlanFor then looks up
 * that call's rules at each request. A plan points into the scenario's own map, so the scenario
 * must outlive the plans drawn from it. Parse reports bad input by throwing, and Current turns
 * that into the end of the process.
 */
#include "scenario.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace test_engine {
namespace {

[[noreturn]] void Fail(const std::string& line, const std::string& why) {
  throw std::runtime_error("test engine scenario: " + why + " in line: " + line);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> ParseMessage(const std::string& text, const std::string& line) {
  if (text == "null") return std::nullopt;
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') Fail(line, "message is neither null nor quoted");
  std::string message;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') {
      message.push_back(text[i]);
      continue;
    }
    // The bound keeps the closing quote from being taken as the escaped character: in "a\" the
    // backslash has only that quote after it, so the message is refused.
    if (i + 2 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      message.push_back(text[++i]);
    } else if (i + 4 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      // \x41 gives 4 * 16 + 1 = 65, the byte 'A'; the skip of 3 and the loop's own step pass all
      // four characters.
      message.push_back(static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
      i += 3;
    } else {
      Fail(line, "bad escape in message");
    }
  }
  return message;
}

// Takes decimal, octal or 0x input. A number too long for long long saturates and so fails the
// range check; 0xFFFFFFFF is 4294967295 and fails too, so -1 must be written with its sign.
std::int32_t ParseCode(const std::string& text, const std::string& line) {
  char* end = nullptr;
  const long long code = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || code < INT32_MIN || code > INT32_MAX) Fail(line, "bad exception code");
  return static_cast<std::int32_t>(code);
}

}  // namespace

Scenario Scenario::Parse(const std::string& text) {
  Scenario scenario;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    std::istringstream words(line);
    std::string selector, action;
    words >> selector >> action;
    int call_number = kEveryCall;
    const std::size_t hash = selector.find('#');
    if (hash != std::string::npos) {
      // atoi gives 0 when no digits follow the '#', so that is refused along with 0 itself, which
      // is kEveryCall's key.
      call_number = std::atoi(selector.c_str() + hash + 1);
      if (call_number < 1) Fail(line, "call numbers start at 1");
      selector.resize(hash);
    }
    // Lines with the same selector share one entry: different actions add up, and a repeated
    // action replaces the earlier one.
    Rules& rules = scenario.rules_[{selector, call_number}];
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (action == "return") {
      if (rest.empty()) Fail(line, "return without a value");
      rules.result = rest;
    } else if (action == "raise") {
      const std::size_t blank = rest.find(' ');
      if (blank == std::string::npos) Fail(line, "raise needs a code and a message");
      rules.raise = Raise{ParseCode(rest.substr(0, blank), line), ParseMessage(rest.substr(blank + 1), line)};
    } else if (action == "fault" && rest.empty()) {
      rules.fault = true;
    } else if (action == "hang" && rest.empty()) {
      rules.hang = true;
    } else if (action == "open") {
      rules.open_file = ParseMessage(rest, line);
      if (!rules.open_file) Fail(line, "open needs a file name");
    } else {
      Fail(line, "unknown action");
    }
  }
  return scenario;
}

Plan Scenario::PlanFor(const std::string& entry_point, int call_number) const {
  Plan plan;
  // The numbered rule comes second so that it overwrites: with "return 1" for every call and
  // "return 5" for #2, call 2 gets 5 and the others 1. Only what it sets is replaced, so a general
  // fault or hang still holds.
  for (const int number : {kEveryCall, call_number}) {
    const auto found = rules_.find({entry_point, number});
    if (found == rules_.end()) continue;
    const Rules& rules = found->second;
    if (rules.result) plan.result = &*rules.result;
    if (rules.raise) plan.raise = &*rules.raise;
    if (rules.fault) plan.fault = true;
    if (rules.hang) plan.hang = true;
    if (rules.open_file) plan.open_file = &*rules.open_file;
  }
  return plan;
}

const Scenario& Scenario::Current() {
  // Never destroyed: messages handed out must outlive every caller.
  static const Scenario* const current = [] {
    try {
      const char* path = std::getenv("REEL_TEST_SCENARIO");
      if (path == nullptr || *path == '\0') return new Scenario();
      std::ifstream file(path, std::ios::binary);
      if (!file) throw std::runtime_error(std::string("test engine scenario: cannot open ") + path);
      return new Scenario(Parse(std::string(std::istreambuf_iterator<char>(file), {})));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      std::abort();
    }
  }();
  return *current;
}

}  // namespace test_engine
