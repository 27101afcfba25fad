#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>

#include "call_log.h"
#include "fault_instruction.h"
#include "scenario.h"
#include "scripted.h"

namespace test_engine {
namespace {

// A normal successful run: one item that plays, full screen taken, a 640x360
// video ten seconds long, four seconds in.
const std::map<std::string, std::string>& Defaults() {
  static const auto* defaults = new std::map<std::string, std::string>{
      {"libreel_new", "1000"},
      {"libreel_playlist_add", "1"},
      {"libreel_playlist_add_extended", "1"},
      {"libreel_playlist_items_count", "1"},
      {"libreel_playlist_isplaying", "1"},
      {"libreel_playlist_get_input", "2000"},
      {"libreel_get_fullscreen", "1"},
      {"libreel_video_get_width", "640"},
      {"libreel_video_get_height", "360"},
      {"libreel_input_get_length", "10000"},
      {"libreel_input_get_time", "4000"},
      {"libreel_input_get_position", "0.4"},
      {"libreel_audio_get_volume", "100"},
  };
  return *defaults;
}

bool muted = false;

// The first line of every log: a test can tell whether the program loaded the
// engine at all, and that it did so once.
const bool logged_load = (AppendLogLine("loaded"), true);

std::string DefaultBehaviour(const CallRecord& call) {
  const std::string& name = call.entry_point();
  if (name == "libreel_exception_clear" && call.record() != nullptr) {
    call.record()->code = 0;
    call.record()->message = nullptr;
  } else if (name == "libreel_audio_set_mute") {
    muted = call.last_integer() != 0;
  } else if (name == "libreel_audio_get_mute") {
    return muted ? "1" : "0";
  }
  const auto found = Defaults().find(name);
  return found != Defaults().end() ? found->second : "0";
}

int NextCallNumber(const std::string& entry_point) {
  static auto* calls = new std::map<std::string, int>();
  return ++(*calls)[entry_point];
}

[[noreturn]] void BadResult(const std::string& text) {
  std::fprintf(stderr, "test engine scenario: bad result value %s\n", text.c_str());
  std::abort();
}

}  // namespace

std::string Perform(const CallRecord& call) {
  const Plan plan = Scenario::Current().PlanFor(call.entry_point(), NextCallNumber(call.entry_point()));
  AppendLogLine(call.line());
  if (plan.fault) {
    AppendLogLine("fault_instruction=" + FaultInstructionAddress());
    FaultAtKnownInstruction();
  }
  // Never closed: the process holds it to its end.
  if (plan.open_file != nullptr) static_cast<void>(std::fopen(plan.open_file->c_str(), "rb"));
  if (plan.hang) {
    std::promise<void> never;
    never.get_future().wait();
  }
  std::string result = DefaultBehaviour(call);
  if (plan.raise != nullptr && call.record() != nullptr) {
    call.record()->code = plan.raise->code;
    call.record()->message = plan.raise->message ? plan.raise->message->c_str() : nullptr;
  }
  if (plan.result != nullptr) result = *plan.result;
  return result;
}

std::uintmax_t UnsignedResult(const std::string& text) {
  char* end = nullptr;
  const std::uintmax_t value = std::strtoumax(text.c_str(), &end, 0);
  if (text.empty() || text[0] == '-' || *end != '\0') BadResult(text);
  return value;
}

std::intmax_t SignedResult(const std::string& text) {
  if (text.empty()) BadResult(text);
  char* end = nullptr;
  // Also up to 2^64 - 1, so that a 32-bit value can be given with all its bits.
  const std::intmax_t value = text[0] == '-' ? std::strtoimax(text.c_str(), &end, 0)
                                             : static_cast<std::intmax_t>(std::strtoumax(text.c_str(), &end, 0));
  if (*end != '\0') BadResult(text);
  return value;
}

double RealResult(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') BadResult(text);
  return value;
}

}  // namespace test_engine
