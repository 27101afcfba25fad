// File names from the system's ANSI code page to UTF-8. The build runs this
// program once per code page (Wine takes it from LC_ALL); each run checks the
// cases of the code page it finds.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform.h"

namespace {

struct Conversion {
  unsigned code_page;
  const char* what;
  std::string narrow;
  std::string utf8;
};

const std::string kLongName = std::string(100000, 'n') + "\xE9.avi";

const Conversion kConversions[] = {
    {1252, "accented letter", "caf\xE9.avi", "caf\xC3\xA9.avi"},
    {1252, "euro sign, not Latin-1", "\x80", "\xE2\x82\xAC"},
    {1252, "byte the code page leaves unassigned", "\x81", "\xC2\x81"},
    {1252, "plain ASCII with blanks", "My Movie (2).avi", "My Movie (2).avi"},
    {1252, "empty name", "", ""},
    {1252, "long name, converted whole", kLongName, std::string(100000, 'n') + "\xC3\xA9.avi"},
    {1251, "Cyrillic", "\xF4\xE8\xEB\xFC\xEC.avi", "\xD1\x84\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xBC.avi"},
    {932, "double-byte characters", "\x83\x65\x83\x58\x83\x67.avi", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.avi"},
    {932, "single-byte katakana", "\xB1.avi", "\xEF\xBD\xB1.avi"},
};

TEST(NarrowToUtf8, ConvertsFromTheAnsiCodePage) {
  const unsigned code_page = GetACP();
  int checked = 0;
  for (const Conversion& conversion : kConversions) {
    if (conversion.code_page != code_page) continue;
    EXPECT_EQ(platform::NarrowToUtf8(conversion.narrow), conversion.utf8) << conversion.what;
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no cases for code page " << code_page;
}

}  // namespace
