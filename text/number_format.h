// The exact texts in which the program prints numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::string FormatSigned(std::int64_t value);
std::string FormatHandle(const void* handle);  // unsigned decimal of the pointer's bits

// A playback position: fixed notation with three decimals, exponent form from
// 2^120 up, "Nan", "+Inf" and "-Inf".
std::string FormatPosition(double value);

// "Runtime error NNN at ADDR": the number right-aligned in three places, the
// address in upper-case hexadecimal with as many digits as a pointer has. The text
// is held in the result itself, since the fault report is formatted inside a
// signal handler, where nothing may allocate.
struct RuntimeErrorReport {
  char text[48];  // the longest int, the widest address and a line end fit
  std::size_t size = 0;
  std::string_view view() const { return {text, size}; }
};
RuntimeErrorReport FormatRuntimeErrorReport(int runtime_error, std::uintptr_t address);
