// The one exception type inside the engine. The entry points turn it into the
// caller's exception record; nothing else crosses the C boundary.
#pragma once

#include <stdexcept>
#include <string>

#include "reel.h"

namespace reel {

class EngineError : public std::runtime_error {
 public:
  EngineError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// 'name' in single quotes, as every message quotes files and texts.
inline std::string Quoted(const std::string& name) { return "'" + name + "'"; }

}  // namespace reel
