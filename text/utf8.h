#pragma once

#include <string>
#include <string_view>

// UTF-16 to UTF-8. A surrogate pair becomes one four-byte sequence; a lone
// surrogate keeps its own three-byte form, so no unit is ever dropped.
std::string Utf16ToUtf8(std::u16string_view text);
