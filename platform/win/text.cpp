// The narrow character set is the system's ANSI code page.
#include <windows.h>

#include <climits>

#include "platform.h"
#include "utf8.h"

namespace platform {

std::string NarrowToUtf8(std::string_view narrow) {
  if (narrow.empty()) return {};
  // MultiByteToWideChar counts in int; a longer name cannot be converted.
  if (narrow.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int narrow_size = static_cast<int>(narrow.size());
  const int wide_size = MultiByteToWideChar(CP_ACP, 0, narrow.data(), narrow_size, nullptr, 0);
  if (wide_size <= 0) return {};
  std::u16string wide(static_cast<std::size_t>(wide_size), u'\0');
  // char16_t and wchar_t are both UTF-16 code units on this system.
  if (MultiByteToWideChar(CP_ACP, 0, narrow.data(), narrow_size, reinterpret_cast<wchar_t*>(wide.data()),
                          wide_size) != wide_size)
    return {};
  return Utf16ToUtf8(wide);
}

}  // namespace platform
