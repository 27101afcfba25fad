// The narrow character set is the locale's (LC_CTYPE from the environment).
#include <iconv.h>
#include <langinfo.h>

#include <clocale>

#include "platform/platform.h"
#include "runtime/utf8.h"

namespace platform {
namespace {

std::optional<std::u16string> NarrowToUtf16(std::string_view narrow) {
  std::setlocale(LC_CTYPE, "");
  const iconv_t converter = iconv_open("UTF-16LE", nl_langinfo(CODESET));
  std::setlocale(LC_CTYPE, "C");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(narrow);
  std::u16string out(narrow.size() + 1, u'\0');  // one unit per byte at most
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
