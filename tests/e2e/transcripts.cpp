/*
 * Assembles expected outputs and logs by editing base transcripts, and cuts engine logs into
 * pieces to compare; a bad anchor fails the running test through gtest.
 */
#include "transcripts.h"

#include <gtest/gtest.h>

namespace e2e {

std::string Report(std::string_view call, std::string_view code, std::string_view message) {
  std::string report(call);
  report += "\r\nexc.code=";
  report += code;
  report += "\r\nexc.message=";
  report += message;
  return report + "\r\n";
}

std::string ReplaceOnce(std::string_view text, std::string_view anchor, std::string_view replacement) {
  const std::size_t at = text.find(anchor);
  // A broken expectation, not a program fault: say so loudly.
  EXPECT_NE(at, std::string_view::npos) << "anchor not found: " << anchor;
  // EXPECT_NE lets the function run on, and npos + anchor.size() would wrap around to a wrong
  // offset.
  if (at == std::string_view::npos) return std::string(text);
  // Starting at + 1 also catches an occurrence that overlaps the first.
  EXPECT_EQ(text.find(anchor, at + 1), std::string_view::npos) << "anchor not unique: " << anchor;
  std::string result(text.substr(0, at));
  result += replacement;
  result += text.substr(at + anchor.size());
  return result;
}

std::vector<std::string> LogLines(std::string_view log) {
  std::vector<std::string> lines;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    // Without a final line end, npos takes the rest; "a\n" gives one line, no empty second.
    lines.emplace_back(log.substr(0, end));
    if (end == std::string_view::npos) break;
    log.remove_prefix(end + 1);
  }
  return lines;
}

std::string CalledEntryPoints(std::string_view log) {
  constexpr std::string_view kPrefix = "libreel_";
  std::string names;
  for (const std::string& line : LogLines(log)) {
    if (line.rfind(kPrefix, 0) != 0) continue;
    if (!names.empty()) names += ' ';
    // In "libreel_new argc=1" the space is at 11, so 11 - 8 = 3 characters remain: "new".
    names += line.substr(kPrefix.size(), line.find(' ') - kPrefix.size());
  }
  return names;
}

std::string QuickRunLog(std::string_view path) {
  return ReplaceOnce(kQuickRunLog, "argv={\"\",null}", "argv={\"" + LogText(path) + "\",null}");
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // Resuming after the inserted text keeps a `to` containing `from` from looping; `from` must not
  // be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace e2e
