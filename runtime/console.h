// The program's standard streams.
//
// Output collects in a 128-byte buffer that goes out whenever it is full; after
// every write it also goes out when standard output is a character device, so a
// terminal sees each prompt before the program waits, while a file or a pipe gets
// whole 128-byte blocks and the rest at shutdown. Input is read in 128-byte blocks;
// a line ends at LF. The end of input and a Ctrl+Z (code 26) both end every later
// read at once. Any failed operation ends the process with the fatal error report.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

void Write(std::string_view text);      // a prompt: no line end
void WriteLine(std::string_view text);  // text, then CR LF
void ReadLine();                        // reads one line and discards it

// Writes out what the output buffer still holds; a failure is fatal.
void Flush();

// The fatal error report: what output holds, then "Runtime error NNN at ADDR",
// then the process ends with the runtime error number as its status.
[[noreturn]] void FatalError(int runtime_error, std::uintptr_t address);

}  // namespace console
