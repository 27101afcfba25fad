// The program's arguments come from the raw command line, split by the
// program's own rules rather than the C runtime's (which know backslash
// escapes and would take an empty quoted argument as the file name).
#include <windows.h>

#include "platform.h"
#include "command_line.h"

namespace platform {
namespace {

// Steps over a double-byte character whole in a DBCS code page.
const char* NextAnsiCharacter(const char* character) { return CharNextA(character); }

}  // namespace

std::string VideoFileArgument(int, char**) { return CommandLineToken(GetCommandLineA(), 1, NextAnsiCharacter); }

}  // namespace platform
