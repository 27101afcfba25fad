// Reports of the exception record the engine raises: under which name, with
// which code and message, where in the output (before or after the value the
// call returned), and that the program clears the record after each report.
#include "demo_fixture.h"
#include "transcripts.h"

namespace e2e {
namespace {

// One raised exception and the place of its report. The reported name stands apart from the entry
// point because the two can differ: the second playing check calls libreel_playlist_isplaying but
// reports libreel_playlist_isplay.
struct ExceptionCase {
  std::string call;     // the raising call: entry point and call number
  std::string check;    // the name the report gives
  std::string anchor;   // the typical run's output right after the report
  std::string raise;    // the scenario's code and message
  std::string code;     // as printed
  std::string message;  // as printed
  bool full_screen = false;
};

// Makes a test name, which may hold no '#': "libreel_playlist_pause#2" becomes "playlist_pause_2".
// The sizeof counts the terminating NUL, so 9 - 1 = 8 characters are cut from the front.
std::string Name(const ExceptionCase& c) {
  std::string name = c.call.substr(sizeof "libreel_" - 1);
  for (char& ch : name)
    if (ch == '#') ch = '_';
  return name;
}

void PrintTo(const ExceptionCase& c, std::ostream* out) { *out << c.call; }

// The rows mostly follow the order of the script's calls. Calls with no output between them share
// an anchor, as libreel_playlist_play#1 and libreel_playlist_isplaying#1 do. For a call whose
// value is printed after its check, the anchor is that value's own line; for the width it is the
// next line, "height=360", because the width is printed first.
std::vector<ExceptionCase> ExceptionCases() {
  return {
      {"libreel_new#1", "libreel_new", "reel=1000\r\n", "-1 null", "-1", ""},
      {"libreel_playlist_add#1", "libreel_playlist_add", "video=1\r\n", R"(1 "\"movie.avi\": no such file")", "1",
       "\"movie.avi\": no such file"},
      // The count is printed before its check.
      {"libreel_playlist_items_count#1", "libreel_playlist_items_count", "PRESS ENTER TO GO", R"(2147483647 "")",
       "2147483647", ""},
      {"libreel_playlist_play#1", "libreel_playlist_play", "PRESS ENTER TO GO", R"(-2147483648 "cannot play item 1")",
       "-2147483648", "cannot play item 1"},
      {"libreel_playlist_isplaying#1", "libreel_playlist_isplaying", "PRESS ENTER TO GO", R"(5 "state unknown")", "5",
       "state unknown"},
      {"libreel_playlist_get_input#1", "libreel_playlist_get_input", "input=2000\r\n", R"(0x10 "no input")", "16",
       "no input"},
      {"libreel_set_fullscreen#1", "libreel_set_fullscreen", "width=640", R"(7 "no display")", "7", "no display"},
      {"libreel_get_fullscreen#1", "libreel_get_fullscreen", "width=640", "-7 null", "-7", ""},
      {"libreel_toggle_fullscreen#1", "libreel_toggle_fullscreen", "width=640", R"(8 "toggle failed")", "8",
       "toggle failed", true},
      // Messages are printed byte for byte.
      {"libreel_video_get_width#1", "libreel_video_get_width", "height=360", R"(9 "caf\xe9\x01\x7f")", "9",
       "caf\xe9\x01\x7f"},
      {"libreel_video_get_height#1", "libreel_video_get_height", "PRESS ENTER to PAUSE", R"(10 "two\x0d\x0alines")",
       "10", "two\r\nlines"},
      {"libreel_playlist_pause#1", "libreel_playlist_pause", "length = ", R"(11 "pause failed")", "11", "pause failed"},
      {"libreel_input_get_length#1", "libreel_input_get_length", "time = ", R"(12 "length unknown")", "12",
       "length unknown"},
      {"libreel_input_get_time#1", "libreel_input_get_time", "position = ", R"(13 "time unknown")", "13",
       "time unknown"},
      {"libreel_input_get_position#1", "libreel_input_get_position", "PRESS ENTER to RESUME",
       R"(14 "position unknown")", "14", "position unknown"},
      {"libreel_playlist_isplaying#2", "libreel_playlist_isplay", "PRESS ENTER to RESUME", R"(15 "second check")", "15",
       "second check"},
      {"libreel_playlist_pause#2", "libreel_playlist_pause", "PRESS ENTER to MUTE", R"(16 "resume failed")", "16",
       "resume failed"},
      {"libreel_playlist_isplaying#3", "libreel_playlist_isplaying", "PRESS ENTER to MUTE", R"(17 "third check")", "17",
       "third check"},
      {"libreel_audio_set_mute#1", "libreel_audio_set_mute", "PRESS ENTER to UNMUTE", R"(18 "mute failed")", "18",
       "mute failed"},
      {"libreel_audio_get_mute#1", "libreel_audio_get_mute", "PRESS ENTER to UNMUTE", R"(19 "mute unknown")", "19",
       "mute unknown"},
      {"libreel_audio_set_mute#2", "libreel_audio_set_mute", "volume=100", R"(20 "unmute failed")", "20",
       "unmute failed"},
      {"libreel_audio_get_volume#1", "libreel_audio_get_volume", "PRESS ENTER to STOP", R"(21 "volume unknown")", "21",
       "volume unknown"},
      {"libreel_playlist_stop#1", "libreel_playlist_stop", "Ready", "22 null", "22", ""},
  };
}

class ExceptionTest : public DemoParamTest<ExceptionCase> {};

// Checks one case twice over: the output must be the typical one with a single report inserted,
// and the log must show a single clear directly after the raising call.
TEST_P(ExceptionTest, IsReportedOnceInItsPlaceAndCleared) {
  const ExceptionCase& c = GetParam();
  // The toggle happens only when the engine reports full screen, so its case needs the typical
  // scenario; the others use the quick one. The raise line is added to either.
  scenario = std::string(c.full_screen ? kTypicalScenario : kQuickScenario) + c.call + " raise " + c.raise + "\n";
  const Outcome outcome = RunToEnd(kTypicalInput);
  // The report goes in front of the anchor and the anchor is put back, so the rest of the output
  // must stay unchanged.
  EXPECT_EQ(outcome.output, ReplaceOnce(kTypicalOutput, c.anchor, Report(c.check, c.code, c.message) + c.anchor));
  EXPECT_EQ(outcome.status, 0);

  // The record is cleared right after the raising call, and only then.
  const std::string entry_point = c.call.substr(0, c.call.find('#')) + " ";
  // "libreel_playlist_pause#2" splits into the line start "libreel_playlist_pause " and the number
  // 2. The blank keeps a longer entry point with the same beginning from being counted.
  const int number = std::stoi(c.call.substr(c.call.find('#') + 1));
  const std::vector<std::string> lines = LogLines(Log());
  std::vector<std::size_t> clears, calls;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "libreel_exception_clear exc=#1") clears.push_back(i);
    if (lines[i].rfind(entry_point, 0) == 0) calls.push_back(i);
  }
  // Stops here if the call was never made, since the index below would then run past the end of
  // the list.
  ASSERT_GE(calls.size(), static_cast<std::size_t>(number)) << Log();
  EXPECT_EQ(clears, std::vector<std::size_t>{calls[number - 1] + 1}) << Log();
}

INSTANTIATE_TEST_SUITE_P(Cases, ExceptionTest, testing::ValuesIn(ExceptionCases()),
                         [](const testing::TestParamInfo<ExceptionCase>& info) { return Name(info.param); });

// Neither call prints anything of its own, so both reports land before the same prompt, in call
// order. The playing check is numbered because the script makes it several times, and the later
// ones must not raise.
TEST_F(DemoTest, ExceptionsOfConsecutiveCallsAreReportedEachInTurn) {
  scenario = std::string(kQuickScenario) +
             "libreel_playlist_play raise 3 \"first\"\n"
             "libreel_playlist_isplaying#1 raise 4 \"second\"\n";
  const Outcome outcome = RunToEnd(kTypicalInput);
  EXPECT_EQ(outcome.output, ReplaceOnce(kTypicalOutput, "PRESS ENTER TO GO",
                                        Report("libreel_playlist_play", "3", "first") +
                                            Report("libreel_playlist_isplaying", "4", "second") + "PRESS ENTER TO GO"));
  EXPECT_EQ(outcome.status, 0);
}

// A failing call's result is used as it is: a null instance or input is handed
// to every later call.
TEST_F(DemoTest, FailedCallsResultIsHandedOn) {
  // Each call gets two scenario lines, one for its result and one for its exception record, so
  // that the null value and the report can be checked together.
  scenario = std::string(kQuickScenario) +
             "libreel_new return 0\n"
             "libreel_new raise 1 \"no engine\"\n"
             "libreel_playlist_get_input return 0\n"
             "libreel_playlist_get_input raise 2 \"no input\"\n";
  const Outcome outcome = RunToEnd(kTypicalInput);
  // The report comes before the handle's line, and the run goes on with the null handle to a
  // normal end.
  std::string expected =
      ReplaceOnce(kTypicalOutput, "reel=1000\r\n", Report("libreel_new", "1", "no engine") + "reel=0\r\n");
  expected =
      ReplaceOnce(expected, "input=2000\r\n", Report("libreel_playlist_get_input", "2", "no input") + "input=0\r\n");
  EXPECT_EQ(outcome.output, expected);
  EXPECT_EQ(outcome.status, 0);
  // The handles are replaced throughout the log first, because the search text for the input call
  // below already contains "reel=0". Changing the order would leave that text unfound.
  std::string log = ReplaceAll(ReplaceAll(kQuickRunLog, "reel=1000", "reel=0"), "input=2000", "input=0");
  // The ":zero" mark stands on the line of libreel_new, where the record is first seen, so this
  // puts the clear right after that call.
  log = ReplaceOnce(log, "exc=#1:zero\n", "exc=#1:zero\nlibreel_exception_clear exc=#1\n");
  log = ReplaceOnce(log, "libreel_playlist_get_input reel=0 exc=#1\n",
                    "libreel_playlist_get_input reel=0 exc=#1\nlibreel_exception_clear exc=#1\n");
  EXPECT_EQ(Log(), log);
}

}  // namespace
}  // namespace e2e
