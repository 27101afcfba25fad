/*
 * Turns the texts a caller passes into EngineOptions and ItemOptions, and lays one set of item
 * options over another. Both parsers check the array first, then match each text in turn, so
 * fields that no text names keep their defaults and a repeated option takes its last value. Bad
 * input leaves through Reject as an exception, so a caller gets a complete result or none.
 */
#include "api/options.h"

#include <string_view>

#include "api/engine_error.h"

namespace reel {
namespace {

// Being noreturn, it lets the value parsers below end in a call to it without a return statement.
[[noreturn]] void Reject(const std::string& message) { throw EngineError(REEL_ERROR_ARGUMENT, message); }

OutputChoice ParseOutput(std::string_view option, std::string_view value) {
  if (value == "auto") return OutputChoice::kAuto;
  if (value == "sdl") return OutputChoice::kSdl;
  if (value == "null") return OutputChoice::kNull;
  Reject("option " + Quoted(std::string(option)) + ": the output is auto, sdl or null");
}

bool ParseSwitch(std::string_view option, std::string_view value) {
  if (value == "on") return true;
  if (value == "off") return false;
  Reject("option " + Quoted(std::string(option)) + ": the value is on or off");
}

// Checks the array itself: a count that does not fit it, or a null text in it.
void CheckTexts(int count, const char* const* texts, const char* what) {
  if (count < 0) Reject(std::string("the ") + what + " count is negative (" + std::to_string(count) + ")");
  // A null array passes when the count is 0, since the loop below then reads nothing.
  if (count > 0 && texts == nullptr)
    Reject(std::string("the ") + what + " array is null but its count is " + std::to_string(count));
  for (int i = 0; i < count; ++i)
    if (texts[i] == nullptr) Reject(std::string(what) + " " + std::to_string(i) + " is null");
}

// Whole milliseconds within the range the engine documents, nothing after the digits.
int ParseMilliseconds(std::string_view option, std::string_view value, int low, int high) {
  long long number = 0;
  // Nine digits at most keep the number below 1,000,000,000, so neither the sum nor the cast to
  // int can overflow. Leading zeros count too: "0000000100" has ten characters and is refused.
  bool in_range = !value.empty() && value.size() <= 9;
  for (const char c : value) {
    if (c < '0' || c > '9') in_range = false;
    // in_range never turns true again, so "12x4" stops adding at 12 and is refused below.
    if (in_range) number = number * 10 + (c - '0');
  }
  if (!in_range || number < low || number > high)
    Reject("option " + Quoted(std::string(option)) + ": the value is " + std::to_string(low) + " to " +
           std::to_string(high) + " milliseconds");
  return static_cast<int>(number);
}

}  // namespace

EngineOptions ParseEngineOptions(int argc, const char* const* argv) {
  CheckTexts(argc, argv, "argument");
  EngineOptions options;
  // Without arguments argv may be null, so argv[0] must not be read.
  if (argc == 0) return options;
  options.install_dir = argv[0];
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--verbose") {
      options.verbose = true;
    } else if (option.starts_with("--video=")) {
      // 8 is the length of "--video=", as 10 and 15 are of the longer prefixes below; a renamed
      // option needs its number changed too. The whole option goes along for the error text.
      options.video = ParseOutput(option, option.substr(8));
    } else if (option.starts_with("--audio=")) {
      options.audio = ParseOutput(option, option.substr(8));
    } else if (option.starts_with("--network=")) {
      options.network = ParseSwitch(option, option.substr(10));
    } else if (option.starts_with("--open-timeout=")) {
      options.open_timeout_ms = ParseMilliseconds(option, option.substr(15), kMinOpenTimeoutMs, kMaxOpenTimeoutMs);
    } else {
      Reject("unknown option " + Quoted(std::string(option)));
    }
  }
  return options;
}

ItemOptions ParseItemOptions(int count, const char* const* texts) {
  CheckTexts(count, texts, "option");
  ItemOptions options;
  for (int i = 0; i < count; ++i) {
    const std::string_view option = texts[i];
    const std::size_t equals = option.find('=');
    const std::string_view key = option.substr(0, equals);
    // The first '=' splits the text, so "video=on=off" has the value "on=off" and is refused. The
    // npos case stands apart because npos + 1 wraps to 0, which would make the whole text its own
    // value.
    const std::string_view value = equals == std::string_view::npos ? "" : option.substr(equals + 1);
    if (key == "video") {
      options.video = ParseSwitch(option, value);
    } else if (key == "audio") {
      options.audio = ParseSwitch(option, value);
    } else if (key == "network") {
      options.network = ParseSwitch(option, value);
    } else {
      Reject("unknown option " + Quoted(std::string(option)));
    }
  }
  return options;
}

ItemOptions Merge(const ItemOptions& base, const ItemOptions& overrides) {
  ItemOptions merged = base;
  // Tests whether the field is set, not what it holds: an override of false replaces a base of
  // true.
  if (overrides.video) merged.video = overrides.video;
  if (overrides.audio) merged.audio = overrides.audio;
  if (overrides.network) merged.network = overrides.network;
  return merged;
}

}  // namespace reel
