// The playback script: what it prints and which engine calls it makes, as the
// engine reports playing, full screen and mute or not, and how it prints the
// values the engine returns.
#include <cstdint>

#include "demo_fixture.h"
#include "transcripts.h"

namespace e2e {
namespace {

// The calls of a run without full screen in which the first and third playing checks are true and
// the second is false. The names lack their "libreel_" prefix and arguments, and cases that skip a
// step cut it out of this list. The toggle is absent because the engine does not report full
// screen in these cases.
constexpr char kEveryCall[] =
    "new playlist_add playlist_items_count playlist_play playlist_isplaying playlist_get_input set_fullscreen "
    "get_fullscreen video_get_width video_get_height playlist_pause input_get_length input_get_time "
    "input_get_position playlist_isplaying playlist_pause playlist_isplaying audio_set_mute audio_get_mute "
    "audio_set_mute audio_get_volume playlist_stop destroy";

// The output is the same as without full screen; the toggle shows in the log alone, right after
// the engine has reported full screen.
TEST_F(DemoTest, TypicalRunHoldsFullScreenThenTogglesIt) {
  scenario = kTypicalScenario;
  const Outcome outcome = RunToEnd(kTypicalInput);
  EXPECT_EQ(outcome.output, kTypicalOutput);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(Log(), ReplaceOnce(kQuickRunLog, "libreel_get_fullscreen input=2000 exc=#1\n",
                               "libreel_get_fullscreen input=2000 exc=#1\n"
                               "libreel_toggle_fullscreen input=2000 exc=#1\n"));
}

// Watches the running program instead of its finished log, because the order of calls alone cannot
// show that it waited between the full screen query and the toggle.
TEST_F(DemoTest, WaitsBeforeLeavingFullScreen) {
  scenario = kTypicalScenario;
  ChildProcess child(Prepare());
  child.WriteInput(kTypicalInput);
  // The log is missing until the engine first writes it and then reads as empty, so back() must
  // not be reached without a line.
  const auto last_call = [this] {
    const std::vector<std::string> lines = LogLines(Log());
    return lines.empty() ? std::string() : lines.back();
  };
  // Both conditions are needed: the last call shows how far the script has come, and the sleep
  // shows that it is waiting there and not just on its way to the next call.
  EXPECT_TRUE(WaitUntil([&] {
    return last_call() == "libreel_get_fullscreen input=2000 exc=#1" && child.IsSleeping();
  })) << "last call: "
      << last_call();
  // Read after the wait has been seen, so a toggle in the log at this point would mean the hold
  // was cut short. The two checks that follow let the program finish normally.
  EXPECT_EQ(Log().find("libreel_toggle_fullscreen"), std::string::npos);
  EXPECT_EQ(child.ReadOutputToEnd(), kTypicalOutput);
  EXPECT_EQ(child.WaitForExit(), 0);
}

// A variation of what the engine reports, with the exact output and call sequence it must lead to.
struct ScriptCase {
  std::string name;
  std::string scenario;  // on top of an engine that does not report full screen
  std::string output;
  std::string calls;  // the entry points called, in order
};

void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

// Three playing checks steer the script. If the first is true, it goes through full screen, size,
// pause and the position values; if the second is false, it prompts to resume and calls pause
// again; if the third is true, it goes through mute, volume and stop. "NeverPlaying" thus keeps
// just the resume step, and libreel_destroy ends every case. In "TruthIsAnyNonZeroValue", 256 has
// a zero low byte and -2147483648 has only its top bit set, so a test of part of the value would
// fail; the numbered line overrides the general one for the second check.
std::vector<ScriptCase> ScriptCases() {
  return {
      {"PausesWhenAsked", "libreel_playlist_isplaying#2 return 0\n", kTypicalOutput, kEveryCall},
      {"KeepsPlayingThroughThePause", "", ReplaceOnce(kTypicalOutput, "PRESS ENTER to RESUME", ""),
       ReplaceOnce(kEveryCall, "playlist_isplaying playlist_pause playlist_isplaying",
                   "playlist_isplaying playlist_isplaying")},
      {"NotPlayingAtTheFirstCheck", "libreel_playlist_isplaying#1 return 0\n",
       "main\r\nreel=1000\r\nvideo=1\r\nPlaylist count=1\r\n"
       "PRESS ENTER to MUTEPRESS ENTER to UNMUTEvolume=100\r\nPRESS ENTER to STOPReady\r\n",
       "new playlist_add playlist_items_count playlist_play playlist_isplaying playlist_isplaying playlist_isplaying "
       "audio_set_mute audio_get_mute audio_set_mute audio_get_volume playlist_stop destroy"},
      {"NotPlayingAtTheFirstTwoChecks",
       "libreel_playlist_isplaying#1 return 0\nlibreel_playlist_isplaying#2 return 0\n",
       "main\r\nreel=1000\r\nvideo=1\r\nPlaylist count=1\r\n"
       "PRESS ENTER to RESUMEPRESS ENTER to MUTEPRESS ENTER to UNMUTEvolume=100\r\nPRESS ENTER to STOPReady\r\n",
       "new playlist_add playlist_items_count playlist_play playlist_isplaying playlist_isplaying playlist_pause "
       "playlist_isplaying audio_set_mute audio_get_mute audio_set_mute audio_get_volume playlist_stop destroy"},
      {"NotPlayingAtTheLastCheck", "libreel_playlist_isplaying#2 return 0\nlibreel_playlist_isplaying#3 return 0\n",
       "main\r\nreel=1000\r\nvideo=1\r\nPlaylist count=1\r\nPRESS ENTER TO GO FULLSCREEN FOR 3 SECONDS\r\n"
       "input=2000\r\nwidth=640\r\nheight=360\r\nPRESS ENTER to PAUSElength = 10000\r\ntime = 4000\r\n"
       "position = 0.400\r\nPRESS ENTER to RESUMEReady\r\n",
       "new playlist_add playlist_items_count playlist_play playlist_isplaying playlist_get_input set_fullscreen "
       "get_fullscreen video_get_width video_get_height playlist_pause input_get_length input_get_time "
       "input_get_position playlist_isplaying playlist_pause playlist_isplaying destroy"},
      {"NeverPlaying", "libreel_playlist_isplaying return 0\n",
       "main\r\nreel=1000\r\nvideo=1\r\nPlaylist count=1\r\nPRESS ENTER to RESUMEReady\r\n",
       "new playlist_add playlist_items_count playlist_play playlist_isplaying playlist_isplaying playlist_pause "
       "playlist_isplaying destroy"},
      {"MuteNotReported", "libreel_playlist_isplaying#2 return 0\nlibreel_audio_get_mute return 0\n",
       ReplaceOnce(kTypicalOutput, "PRESS ENTER to UNMUTE", ""),
       ReplaceOnce(kEveryCall, "audio_set_mute audio_get_mute audio_set_mute", "audio_set_mute audio_get_mute")},
      // Any non-zero value is true, not only 1.
      {"TruthIsAnyNonZeroValue",
       "libreel_playlist_isplaying return -2147483648\nlibreel_playlist_isplaying#2 return 0\n"
       "libreel_audio_get_mute return 256\n",
       kTypicalOutput, kEveryCall},
  };
}

class ScriptTest : public DemoParamTest<ScriptCase> {};

// The case's lines come after the base scenario that reports no full screen. Output and calls are
// compared separately, since a wrong call may leave the output unchanged.
TEST_P(ScriptTest, PrintsAndCallsWhatTheEngineReportsLeadsTo) {
  scenario = std::string(kNoFullScreen) + GetParam().scenario;
  const Outcome outcome = RunToEnd(kTypicalInput);
  EXPECT_EQ(outcome.output, GetParam().output);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(CalledEntryPoints(Log()), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptTest, testing::ValuesIn(ScriptCases()),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// One value the engine returns, and how it shows in the output and in what the
// program hands back to the engine.
struct ValueCase {
  // Becomes the last part of the test's name, so it is made of letters and digits only.
  std::string name;
  std::string scenario;
  std::string printed;      // the output line as in a typical run ...
  std::string as;           // ... and as it must read with the engine's value
  // Left empty for values that are printed but not handed back, such as the width; the log must
  // then equal the quick run's exactly.
  std::string logged = {};  // in the log: every `logged` becomes `logged_as`
  std::string logged_as = {};
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

// A handle prints as the unsigned number of a pointer's bits.
std::string Handle(std::uint64_t bits) { return std::to_string(static_cast<std::uintptr_t>(bits)); }

// Each row changes one returned value at an edge of its type or its print format. Where pointers
// have 32 bits, Handle turns 0x100000005 into 5, so the expected text follows the build. An item
// of 0xFFFFFFFF reads as -1, being a signed 32-bit number. The position 0.0625 is exact in binary,
// so it is a true tie and shows rounding up to 0.063, while 9.9996 carries into 10.000. Huge
// positions switch to an exponent with two digits: 0x1p120 is about 1.329E36 and prints as "
// 1.3E+0036", its blank standing where a minus sign would. 1e40 is beyond a float's range.
std::vector<ValueCase> ValueCases() {
  return {
      {"NullInstance", "libreel_new return 0", "reel=1000\r\n", "reel=0\r\n", "reel=1000", "reel=0"},
      {"InstanceAbove32Bits", "libreel_new return 0x100000005", "reel=1000\r\n", "reel=" + Handle(0x100000005) + "\r\n",
       "reel=1000", "reel=" + Handle(0x100000005)},
      {"InstanceAllBitsSet", "libreel_new return 0xFFFFFFFFFFFFFFFF", "reel=1000\r\n",
       "reel=" + Handle(0xFFFFFFFFFFFFFFFF) + "\r\n", "reel=1000", "reel=" + Handle(0xFFFFFFFFFFFFFFFF)},
      {"NegativeItem", "libreel_playlist_add return -5", "video=1\r\n", "video=-5\r\n", "item_id=1", "item_id=-5"},
      {"ItemWithAllBitsSet", "libreel_playlist_add return 0xFFFFFFFF", "video=1\r\n", "video=-1\r\n", "item_id=1",
       "item_id=-1"},
      {"LowestCount", "libreel_playlist_items_count return -2147483648", "Playlist count=1\r\n",
       "Playlist count=-2147483648\r\n"},
      {"NullInput", "libreel_playlist_get_input return 0", "input=2000\r\n", "input=0\r\n", "input=2000", "input=0"},
      {"InputAbove32Bits", "libreel_playlist_get_input return 0x100000000", "input=2000\r\n",
       "input=" + Handle(0x100000000) + "\r\n", "input=2000", "input=" + Handle(0x100000000)},
      {"NegativeWidth", "libreel_video_get_width return -1", "width=640\r\n", "width=-1\r\n"},
      {"HighestHeight", "libreel_video_get_height return 2147483647", "height=360\r\n", "height=2147483647\r\n"},
      {"LowestLength", "libreel_input_get_length return -9223372036854775808", "length = 10000\r\n",
       "length = -9223372036854775808\r\n"},
      {"LengthAbove32Bits", "libreel_input_get_length return 4294967296000", "length = 10000\r\n",
       "length = 4294967296000\r\n"},
      {"HighestTime", "libreel_input_get_time return 9223372036854775807", "time = 4000\r\n",
       "time = 9223372036854775807\r\n"},
      {"PositionHalf", "libreel_input_get_position return 0.5", "position = 0.400\r\n", "position = 0.500\r\n"},
      {"PositionRoundsHalfUp", "libreel_input_get_position return 0.0625", "position = 0.400\r\n",
       "position = 0.063\r\n"},
      {"PositionCarries", "libreel_input_get_position return 9.9996", "position = 0.400\r\n", "position = 10.000\r\n"},
      {"PositionNegativeTiny", "libreel_input_get_position return -0.0004", "position = 0.400\r\n",
       "position = -0.000\r\n"},
      {"PositionNegativeZero", "libreel_input_get_position return -0", "position = 0.400\r\n", "position = -0.000\r\n"},
      {"PositionNan", "libreel_input_get_position return nan", "position = 0.400\r\n", "position = Nan\r\n"},
      {"PositionNegativeNan", "libreel_input_get_position return -nan", "position = 0.400\r\n", "position = Nan\r\n"},
      {"PositionInfinity", "libreel_input_get_position return inf", "position = 0.400\r\n", "position = +Inf\r\n"},
      {"PositionNegativeInfinity", "libreel_input_get_position return -inf", "position = 0.400\r\n",
       "position = -Inf\r\n"},
      {"PositionHuge", "libreel_input_get_position return 1e40", "position = 0.400\r\n", "position =  1.0E+0040\r\n"},
      {"PositionNegativeHuge", "libreel_input_get_position return -1e40", "position = 0.400\r\n",
       "position = -1.0E+0040\r\n"},
      {"PositionFromTwoToThe120", "libreel_input_get_position return 0x1p120", "position = 0.400\r\n",
       "position =  1.3E+0036\r\n"},
      {"NegativeVolume", "libreel_audio_get_volume return -100", "volume=100\r\n", "volume=-100\r\n"},
  };
}

class ValueTest : public DemoParamTest<ValueCase> {};

TEST_P(ValueTest, PrintsTheEngineValueAndHandsItOn) {
  const ValueCase& c = GetParam();
  scenario = std::string(kQuickScenario) + c.scenario + "\n";
  const Outcome outcome = RunToEnd(kTypicalInput);
  // The value is printed in one place, so one replacement is enough for the output.
  EXPECT_EQ(outcome.output, ReplaceOnce(kTypicalOutput, c.printed, c.as));
  EXPECT_EQ(outcome.status, 0);
  // A handle or item number returns in the arguments of later calls, so it is replaced throughout
  // the log: with a null instance, "reel=1000" must read "reel=0" in every line that has it, the
  // final destroy included.
  EXPECT_EQ(Log(), c.logged.empty() ? std::string(kQuickRunLog) : ReplaceAll(kQuickRunLog, c.logged, c.logged_as));
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueTest, testing::ValuesIn(ValueCases()),
                         [](const testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
