/*
 * Finds a token by walking the line from its start, reading and dropping the tokens before it.
 * Steps go through the caller's function, which keeps a character's later bytes from being taken
 * for quotes or separators.
 */
#include "command_line.h"

namespace {

bool IsSeparator(char c) { return c >= 1 && c <= ' '; }

const char* SkipToTokenStart(const char* p, NextCharacter next) {
  for (;;) {
    while (IsSeparator(*p)) p = next(p);
    if (p[0] != '"' || p[1] != '"') return p;
    p = next(next(p));
  }
}

// Reads the token at p into token (when not null) and returns what follows it.
const char* ReadToken(const char* p, NextCharacter next, std::string* token) {
  bool quoted = false;
  while (*p != '\0' && (quoted || !IsSeparator(*p))) {
    const char* after = next(p);
    if (*p == '"')
      quoted = !quoted;
    else if (token != nullptr)
      token->append(p, after);
    p = after;
  }
  return p;
}

}  // namespace

std::string CommandLineToken(const char* line, int index, NextCharacter next) {
  const char* p = line;
  // At the NUL both helpers return p unmoved, so an index past the last token gives an empty
  // string.
  for (int skipped = 0; skipped < index; ++skipped) p = ReadToken(SkipToTokenStart(p, next), next, nullptr);
  std::string token;
  ReadToken(SkipToTokenStart(p, next), next, &token);
  return token;
}
