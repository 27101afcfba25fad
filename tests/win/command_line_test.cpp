// Raw command lines, exactly as CreateProcess hands them on, and the video file
// argument that the back end takes from them.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

namespace {

// The field what also becomes the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct CommandLine {
  const char* what;
  std::string line;
  std::string argument;
};

void PrintTo(const CommandLine& command_line, std::ostream* out) { *out << command_line.what; }

// A backslash before a quote is an ordinary character here, unlike in the C runtime's own argv
// rules: in "C:\Videos\" next the second quote closes the stretch, and the token ends at the
// blank.
const CommandLine kCommandLines[] = {
    {"plain_name", "probe movie.avi", "movie.avi"},
    {"only_argument_1_counts", "probe first.avi second.avi", "first.avi"},
    {"quoted_name_with_blanks", "probe \"My Movie (2).avi\"", "My Movie (2).avi"},
    {"quoted_program_name_with_blanks", "\"C:\\Program Files\\probe.exe\" movie.avi", "movie.avi"},
    {"empty_quoted_argument_before_a_name", "probe \"\" movie.avi", "movie.avi"},
    {"two_empty_quoted_arguments_before_a_name", "probe \"\" \"\"  movie.avi", "movie.avi"},
    {"empty_quoted_argument_joined_to_a_name", "probe \"\"movie.avi", "movie.avi"},
    {"only_an_empty_quoted_argument", "probe \"\"", ""},
    {"quoted_stretch_inside_a_token", "probe C:\\My\" Videos\"\\a.avi next", "C:\\My Videos\\a.avi"},
    {"empty_quoted_stretch_inside_a_token", "probe x\"\"y.avi", "xy.avi"},
    {"quote_left_open", "probe \"open to the end ", "open to the end "},
    {"backslash_escapes_nothing", "probe \"C:\\Videos\\\" next", "C:\\Videos\\"},
    {"tabs_and_control_characters_separate", "probe\t\x01\x1Fmovie.avi\x02rest", "movie.avi"},
    {"code_page_bytes_pass_unchanged", "probe caf\xE9.avi", "caf\xE9.avi"},
    {"no_argument", "probe", ""},
    {"only_blanks_after_the_program", "probe    ", ""},
};

class VideoFileArgument : public testing::TestWithParam<CommandLine> {};

// Runs the probe as a child process, since only a real process start delivers the raw line. The
// program's path is given apart from the line, whose first token is just text to be skipped.
TEST_P(VideoFileArgument, IsTheSecondToken) {
  ChildOptions probe;
  probe.program = ARGUMENT_PROBE_PATH;
  probe.command_line = GetParam().line;
  const ChildOutcome outcome = RunChildToEnd(probe);
  // The brackets show blanks at the ends of the argument: the quote left open must give [open to
  // the end ] with its last blank.
  EXPECT_EQ(outcome.output, "[" + GetParam().argument + "]\r\n");
  EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, VideoFileArgument, testing::ValuesIn(kCommandLines),
                         [](const testing::TestParamInfo<CommandLine>& info) { return info.param.what; });

}  // namespace
