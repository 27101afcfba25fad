// The one handler behind every export: it logs the call, follows the scenario
// (fault, raise, result) and otherwise behaves as a working engine would.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "call_record.h"

namespace test_engine {

// Logs the call and carries out its plan; returns the result's text (the
// scenario's, or the entry point's default), read below as the result type.
std::string Perform(const CallRecord& call);

// Reads a result text as T; a text that is not one ends the process with a
// message on standard error.
std::uintmax_t UnsignedResult(const std::string& text);
std::intmax_t SignedResult(const std::string& text);
double RealResult(const std::string& text);

template <class Result, class... Arguments>
Result Scripted(const char* entry_point, const char* argument_names, Arguments... arguments) {
  CallRecord call(entry_point, argument_names);
  (call.Add(arguments), ...);
  const std::string result = Perform(call);
  if constexpr (std::is_pointer_v<Result>) {
    return reinterpret_cast<Result>(static_cast<std::uintptr_t>(UnsignedResult(result)));
  } else if constexpr (std::is_integral_v<Result>) {
    // Wraps like the engine's own integers would: 4294967295 is -1 for an int.
    return static_cast<Result>(SignedResult(result));
  } else if constexpr (std::is_floating_point_v<Result>) {
    return static_cast<Result>(RealResult(result));
  }
}

}  // namespace test_engine
