/*
 * Pins down the exact text of the number formatters: positions with three decimals or an exponent,
 * signed integers, handles, and the runtime error report. Positions run from a table of values
 * chosen around the rounding and range limits; the others are checked one by one. Where a result
 * depends on the pointer's size, the expected text is chosen by sizeof(void*), so the tests hold
 * for 32-bit and 64-bit builds.
 */
#include "number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct PositionCase {
  double value;
  const char* text;
};

// The quotes make the leading blank of texts such as " 1.0E+0040" visible in the test output.
void PrintTo(const PositionCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class PositionFormatTest : public testing::TestWithParam<PositionCase> {};

TEST_P(PositionFormatTest, Prints) { EXPECT_EQ(FormatPosition(GetParam().value), GetParam().text); }

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The fixed form ends just below 2^120 in magnitude; from there on two significant digits and a
// four-digit exponent are printed, with a blank in the sign's place for positive values. Rounding
// can carry into the exponent: 9.96e40 becomes 10.0e40, printed as 1.0E+0041. A negative value
// that rounds to zero keeps its sign, while a NaN shows none.
INSTANTIATE_TEST_SUITE_P(
    Values, PositionFormatTest,
    testing::Values(PositionCase{0.0, "0.000"}, PositionCase{0.5, "0.500"}, PositionCase{0.4, "0.400"},
                    PositionCase{1.0, "1.000"}, PositionCase{0.0625, "0.063"},
                    // 0.1235 is stored as 0.12349999999999999811: the first rounding
                    // makes it ...500000, which the second rounds up.
                    PositionCase{0.1235, "0.124"}, PositionCase{0.9995, "1.000"},
                    PositionCase{0.0005, "0.001"}, PositionCase{9.9996, "10.000"},
                    PositionCase{99.9995, "99.999"}, PositionCase{123.4565, "123.457"},
                    // Half up at the cut, not half even.
                    PositionCase{64.0625, "64.063"},
                    // From 10 up the first rounding keeps 18 significant digits:
                    // 20.1234999999999999|43... stays below the half.
                    PositionCase{20.1235, "20.123"},
                    PositionCase{1e-300, "0.000"}, PositionCase{-0.0004, "-0.000"},
                    PositionCase{-0.0, "-0.000"}, PositionCase{-0.25, "-0.250"},
                    PositionCase{-9.9996, "-10.000"}, PositionCase{12345678.9, "12345678.900"},
                    // 18 significant digits, then zeros.
                    PositionCase{1e36, "1000000000000000040000000000000000000.000"},
                    PositionCase{std::nextafter(0x1p120, 0.0), "1329227995784915730000000000000000000.000"},
                    PositionCase{0x1p120, " 1.3E+0036"}, PositionCase{-0x1p120, "-1.3E+0036"},
                    PositionCase{1e40, " 1.0E+0040"}, PositionCase{-1e40, "-1.0E+0040"},
                    PositionCase{9.96e40, " 1.0E+0041"},
                    PositionCase{std::numeric_limits<double>::max(), " 1.8E+0308"},
                    PositionCase{kNan, "Nan"}, PositionCase{-kNan, "Nan"}, PositionCase{kInf, "+Inf"},
                    PositionCase{-kInf, "-Inf"}));

// The 32-bit minimum has no positive counterpart in its own width, so negating it there before
// printing the digits would overflow.
TEST(NumberFormatTest, SignedDecimal) {
  EXPECT_EQ(FormatSigned(0), "0");
  EXPECT_EQ(FormatSigned(-1), "-1");
  EXPECT_EQ(FormatSigned(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(FormatSigned(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

// Read as a signed 32-bit number, 4000000000 would print as -294967296.
TEST(NumberFormatTest, HandlesAreUnsigned) {
  EXPECT_EQ(FormatHandle(nullptr), "0");
  EXPECT_EQ(FormatHandle(reinterpret_cast<const void*>(std::uintptr_t{4000000000u})), "4000000000");
  EXPECT_EQ(FormatHandle(reinterpret_cast<const void*>(~std::uintptr_t{0})),
            sizeof(void*) == 8 ? "18446744073709551615" : "4294967295");
}

TEST(NumberFormatTest, RuntimeErrorReport) {
  const bool wide = sizeof(void*) == 8;
  // The address is in upper-case hexadecimal, filled with zeros to two digits for each byte of a
  // pointer.
  EXPECT_EQ(FormatRuntimeErrorReport(216, 0x401a2f).view(),
            wide ? "Runtime error 216 at 0000000000401A2F" : "Runtime error 216 at 00401A2F");
  // The code is right-aligned in at least three places: 5 gets two blanks of padding after the
  // separating one, 32 gets one, and 216 none.
  EXPECT_EQ(FormatRuntimeErrorReport(5, 0xabcdef).view(), wide ? "Runtime error   5 at 0000000000ABCDEF"
                                                        : "Runtime error   5 at 00ABCDEF");
  EXPECT_EQ(FormatRuntimeErrorReport(32, 0).view(), wide ? "Runtime error  32 at 0000000000000000"
                                                  : "Runtime error  32 at 00000000");
  // The longest text the report's own buffer has to hold.
  EXPECT_EQ(FormatRuntimeErrorReport(-2147483647 - 1, ~std::uintptr_t{0}).view(),
            wide ? "Runtime error -2147483648 at FFFFFFFFFFFFFFFF" : "Runtime error -2147483648 at FFFFFFFF");
}

}  // namespace
