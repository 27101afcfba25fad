// Splits a raw command line into arguments, the way the program's users type them.
#pragma once

#include <string>

// Steps over one character, which may take more than one byte; never past the NUL.
using NextCharacter = const char* (*)(const char* character);

// Token `index` of `line` (0 is the program's name), or empty when there is none.
//
// Bytes 1 to 32 separate tokens and a NUL ends the line. A double quote opens a
// stretch, up to the next double quote or the end of the line, in which
// separators belong to the token; the quotes are dropped, and such a stretch may
// stand inside a token. Where a token would begin, "" and the separators after it
// are skipped, so an empty quoted argument does not count. There is no escape.
std::string CommandLineToken(const char* line, int index, NextCharacter next);
