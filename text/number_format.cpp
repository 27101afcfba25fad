/*
 * Turns numbers into text with std::to_chars, which ignores the locale. A position is rounded
 * twice: RoundFirst gives the decimal digits of a finer rounding, and FormatPosition rounds those
 * digits, not the binary value, to three decimals. Special and very large values branch off before
 * that. The runtime error report is written straight into its own fixed buffer.
 */
#include "number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace {

template <class Number, class... Format>
std::string ToChars(Number value, Format... format) {
  // The longest text made here has 23 characters, a scientific one with 17 decimals and a
  // two-digit exponent.
  char text[64];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, format...);
  return std::string(text, result.ptr);
}

// The magnitude's digits after the first rounding, as integer part and fraction:
// 17 decimal places below 10, 18 significant digits from 10 up.
void RoundFirst(double magnitude, std::string& integer_part, std::string& fraction) {
  if (magnitude < 10) {
    const std::string fixed = ToChars(magnitude, std::chars_format::fixed, 17);
    const std::size_t point = fixed.find('.');
    integer_part = fixed.substr(0, point);
    fraction = fixed.substr(point + 1);
    return;
  }
  // d.ddddddddddddddddde+XX
  const std::string scientific = ToChars(magnitude, std::chars_format::scientific, 17);
  const std::size_t e = scientific.find('e');
  // For 12.5 the text is 1.25000000000000000e+01: without its point it gives 18 digits, and
  // exponent 1 puts two of them, "12", in the integer part.
  const std::string digits = scientific.substr(0, 1) + scientific.substr(2, e - 2);
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  const std::size_t integer_digits = static_cast<std::size_t>(exponent) + 1;
  // From 1e17 up all 18 digits belong to the integer part, and zeros stand in for the places below
  // them.
  if (integer_digits >= digits.size()) {
    integer_part = digits + std::string(integer_digits - digits.size(), '0');
    fraction.clear();
  } else {
    integer_part = digits.substr(0, integer_digits);
    fraction = digits.substr(integer_digits);
  }
}

// Adds one to the last digit of a decimal digit string, with carry.
void IncrementDigits(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  // Only nines were there, so the number grows by a digit: 9.9996 is kept as "9999" and becomes
  // "10000", printed as 10.000.
  digits.insert(digits.begin(), '1');
}

// A positive value gets a blank in place of the sign, unlike in the fixed form: 2^120 gives "
// 1.3E+0036".
std::string ExponentForm(bool negative, double magnitude) {
  // d.de+X...: two significant digits, then the exponent in four digits.
  const std::string scientific = ToChars(magnitude, std::chars_format::scientific, 1);
  const std::size_t e = scientific.find('e');
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  std::string exponent_digits = ToChars(std::abs(exponent));
  exponent_digits.insert(0, 4 - exponent_digits.size(), '0');
  return (negative ? "-" : " ") + scientific.substr(0, e) + "E" + (exponent < 0 ? "-" : "+") +
         exponent_digits;
}

}  // namespace

std::string FormatSigned(std::int64_t value) { return ToChars(value); }

std::string FormatHandle(const void* handle) { return ToChars(reinterpret_cast<std::uintptr_t>(handle)); }

std::string FormatPosition(double value) {
  if (std::isnan(value)) return "Nan";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "+Inf";
  // signbit also sees the sign of negative zero, and the sign outlives the rounding: -0.0001
  // prints as -0.000.
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  if (magnitude >= 0x1p120) return ExponentForm(negative, magnitude);

  std::string integer_part, fraction;
  RoundFirst(magnitude, integer_part, fraction);
  // From 1e14 up fewer than four decimals are left; the padding makes fraction[3] readable and
  // never rounds up.
  fraction.resize(std::max<std::size_t>(fraction.size(), 4), '0');
  // The second rounding cuts after the third decimal, rounding half up.
  std::string kept = integer_part + fraction.substr(0, 3);
  // 0.0045 is stored slightly below that value, but the first rounding makes it
  // 0.00450000000000000, so this prints 0.005 where a single rounding would give 0.004.
  if (fraction[3] >= '5') IncrementDigits(kept);
  const std::size_t point = kept.size() - 3;
  return (negative ? "-" : "") + kept.substr(0, point) + "." + kept.substr(point);
}

RuntimeErrorReport FormatRuntimeErrorReport(int runtime_error, std::uintptr_t address) {
  RuntimeErrorReport report;
  // With a 64-bit address at most 14 + 11 + 4 + 16 = 45 characters are written, within the 48 of
  // text.
  char* out = report.text;
  const auto append = [&](std::string_view text) {
    for (const char c : text) *out++ = c;
  };
  append("Runtime error ");
  char number[16];
  const char* const number_end = std::to_chars(number, number + sizeof number, runtime_error).ptr;
  for (std::ptrdiff_t blanks = 3 - (number_end - number); blanks > 0; --blanks) *out++ = ' ';
  append(std::string_view(number, static_cast<std::size_t>(number_end - number)));
  append(" at ");
  // Every nibble of the pointer, most significant first, leading zeros kept.
  for (int shift = static_cast<int>(8 * sizeof address) - 4; shift >= 0; shift -= 4)
    *out++ = "0123456789ABCDEF"[(address >> shift) & 0xF];
  report.size = static_cast<std::size_t>(out - report.text);
  return report;
}
