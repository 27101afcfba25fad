// Raising and clearing the caller's exception record. The engine owns the message
// texts; each stays valid until its record is cleared.
#pragma once

#include <string>

#include "reel_api.h"

namespace reel {

void RaiseException(ReelException* record, int code, const std::string& message) noexcept;
void ClearException(ReelException* record) noexcept;

}  // namespace reel
