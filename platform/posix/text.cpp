// The narrow character set is the one the environment's locale names (LC_ALL,
// LC_CTYPE, LANG), as for every other program the user runs.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <bit>

#include "platform.h"
#include "utf8.h"

namespace platform {
namespace {

std::string NarrowCharacterSet() {
  // A locale of its own, so the process-wide one, which the engine's threads
  // may be using, is never switched.
  locale_t environment = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (environment == locale_t{}) return "ANSI_X3.4-1968";
  std::string name = nl_langinfo_l(CODESET, environment);
  freelocale(environment);
  return name;
}

std::optional<std::u16string> NarrowToUtf16(std::string_view narrow) {
  const char* utf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  const iconv_t converter = iconv_open(utf16, NarrowCharacterSet().c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(narrow);
  // No character set takes less than one byte for a UTF-16 unit.
  std::u16string out(narrow.size(), u'\0');
  char* in_next = in.data();
  std::size_t in_left = in.size();
  char* out_next = reinterpret_cast<char*>(out.data());
  std::size_t out_left = out.size() * sizeof(char16_t);
  const std::size_t converted = iconv(converter, &in_next, &in_left, &out_next, &out_left);
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - out_left / sizeof(char16_t));
  return out;
}

}  // namespace

std::string NarrowToUtf8(std::string_view narrow) {
  // Bytes the locale cannot read are handed on as they are: the engine may still
  // find a file of that name, and an empty name it never would.
  const std::optional<std::u16string> wide = NarrowToUtf16(narrow);
  return wide ? Utf16ToUtf8(*wide) : std::string(narrow);
}

}  // namespace platform
