// The exact texts in which the program prints numbers.
#pragma once

#include <cstdint>
#include <string>

std::string FormatSigned(std::int64_t value);
std::string FormatHandle(const void* handle);  // unsigned decimal of the pointer's bits

// A playback position: fixed notation with three decimals, exponent form from
// 2^120 up, "Nan", "+Inf" and "-Inf".
std::string FormatPosition(double value);

// "Runtime error NNN at ADDR": the number right-aligned in three places, the
// address in upper-case hexadecimal with as many digits as a pointer has.
std::string FormatRuntimeErrorReport(int runtime_error, std::uintptr_t address);
