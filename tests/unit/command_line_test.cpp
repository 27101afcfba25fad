/*
 * Checks how CommandLineToken cuts a numbered token out of a raw command line, token 0 being the
 * program name. The caller passes in the function that steps to the next character, and so decides
 * what counts as one; the tests run the same text with single-byte and double-byte steps.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace {

// Stays on the terminator, so a step at the end of the line never leaves the string.
const char* NextByte(const char* p) { return *p == '\0' ? p : p + 1; }

// A double-byte character set in miniature: 0x81 leads a two-byte character.
const char* NextDoubleByte(const char* p) {
  if (*p == '\0') return p;
  // A lead byte right before the terminator counts as one byte; a step of two would jump over the
  // end.
  if (static_cast<unsigned char>(*p) == 0x81 && p[1] != '\0') return p + 2;
  return p + 1;
}

struct TokenCase {
  const char* line;
  const char* argument1;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << testing::PrintToString(c.line); }

class CommandLineTest : public testing::TestWithParam<TokenCase> {};

TEST_P(CommandLineTest, FindsArgumentOne) {
  EXPECT_EQ(CommandLineToken(GetParam().line, 1, NextByte), GetParam().argument1) << GetParam().line;
}

// Quotes group but are not kept: a"b c"d is the one token "ab cd". A token left empty by its
// quotes is not counted, not even in the program name's place, so in "" demo movie.avi token 0 is
// demo. The byte 0xe9 is negative where char is signed, yet must not pass for a control character.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    testing::Values(TokenCase{"demo movie.avi", "movie.avi"},
                    TokenCase{"demo movie.avi extra words", "movie.avi"},
                    TokenCase{"demo", ""},
                    TokenCase{"", ""},
                    TokenCase{"demo   ", ""},
                    TokenCase{"\"C:\\Program Files\\demo.exe\" \"my movie.avi\"", "my movie.avi"},
                    TokenCase{"demo \"\" movie.avi", "movie.avi"},
                    TokenCase{"demo \"\"", ""},
                    TokenCase{"demo \"\"\"\" movie.avi", "movie.avi"},
                    TokenCase{"\"\" demo movie.avi", "movie.avi"},
                    TokenCase{"demo a\"b c\"d e", "ab cd"},
                    TokenCase{"demo x\"\"", "x"},
                    TokenCase{"demo \"a\"\"b\"", "ab"},
                    TokenCase{"demo \"open to the end", "open to the end"},
                    TokenCase{"demo\t\x01\x1f movie.avi", "movie.avi"},
                    TokenCase{"demo back\\\"slash is no escape\"", "back\\slash is no escape"},
                    TokenCase{"demo caf\xe9.avi", "caf\xe9.avi"}));

TEST(CommandLineTokenTest, CountsTokensFromTheProgramName) {
  EXPECT_EQ(CommandLineToken("\"my demo\" a b", 0, NextByte), "my demo");
  EXPECT_EQ(CommandLineToken("demo a b", 2, NextByte), "b");
  EXPECT_EQ(CommandLineToken("demo a b", 3, NextByte), "");
}

TEST(CommandLineTokenTest, NeverSplitsADoubleByteCharacter) {
  // The trail byte here is a double quote's code: stepped byte by byte it would
  // open a quoted stretch and swallow the blank.
  EXPECT_EQ(CommandLineToken("demo \x81\" next", 1, NextDoubleByte), "\x81\"");
  // Here the quote is dropped as an opening one, and the blank after it becomes part of the token.
  EXPECT_EQ(CommandLineToken("demo \x81\" next", 1, NextByte), "\x81 next");
}

}  // namespace
