/*
 * Checks Utf16ToUtf8 against expected bytes, from plain ASCII through surrogate pairs to
 * surrogates that have no partner.
 */
#include "utf8.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
  std::u16string utf16;
  std::string utf8;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << testing::PrintToString(c.utf8); }

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, Encodes) { EXPECT_EQ(Utf16ToUtf8(GetParam().utf16), GetParam().utf8); }

// The pairs 007f/0080 and 07ff/0800 sit on either side of the steps from one to two and from two
// to three bytes; 10000 and 10FFFF are the ends of the four-byte range. In the last case both
// halves are present but in the wrong order, so they must not be joined.
INSTANTIATE_TEST_SUITE_P(
    Units, Utf8Test,
    testing::Values(Utf8Case{u"", ""}, Utf8Case{u"movie.avi", "movie.avi"},
                    Utf8Case{u"\u007f\u0080", "\x7f\xc2\x80"},
                    Utf8Case{u"caf\u00e9.avi", "caf\xc3\xa9.avi"},
                    Utf8Case{u"\u07ff\u0800", "\xdf\xbf\xe0\xa0\x80"},
                    Utf8Case{u"\u20ac\uffff", "\xe2\x82\xac\xef\xbf\xbf"},
                    // Surrogate pairs: one four-byte sequence each.
                    Utf8Case{u"\U0001F3AC.avi", "\xf0\x9f\x8e\xac.avi"},
                    Utf8Case{u"\U00010000\U0010FFFF", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
                    // Lone surrogates keep their own three-byte form.
                    Utf8Case{std::u16string{0xD83C}, "\xed\xa0\xbc"},
                    Utf8Case{std::u16string{0xDFAC, u'x'}, "\xed\xbe\xacx"},
                    Utf8Case{std::u16string{0xD83C, u'x', 0xDFAC}, "\xed\xa0\xbcx\xed\xbe\xac"},
                    Utf8Case{std::u16string{0xDFAC, 0xD83C}, "\xed\xbe\xac\xed\xa0\xbc"}));

}  // namespace
