#include "console.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>

#include "platform.h"
#include "number_format.h"

namespace console {
namespace {

constexpr std::size_t kBlockSize = 128;
constexpr char kCtrlZ = 26;
// A pending error of the stream's own checks, not of the system.
constexpr int kInputNotOpen = 104;
constexpr int kOutputNotOpen = 105;

char output_buffer[kBlockSize];
std::size_t output_used = 0;

char input_buffer[kBlockSize];
std::size_t input_next = 0;
std::size_t input_end = 0;
bool input_ended = false;

// Set by whoever writes the fatal report first: the program's thread, or the
// deadline of a fault's clean-up on whatever thread the system runs it.
std::atomic<bool> fatal_report_taken{false};
// Long enough for the other writer to finish the report and end the process.
constexpr unsigned kOtherReportMilliseconds = 1000;

// The call site in the program's code that ran the failed operation.
#define CALLER_ADDRESS() \
  reinterpret_cast<std::uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)))

platform::StreamState OutputState() {
  static const platform::StreamState state = platform::StandardOutputState();
  return state;
}

platform::StreamState InputState() {
  static const platform::StreamState state = platform::StandardInputState();
  return state;
}

// Returns the system's error code, 0 when everything went out.
int WriteOutBuffer() {
  if (output_used == 0) return 0;
  const platform::IoResult result = platform::WriteStandardOutput(output_buffer, output_used);
  output_used = 0;
  return result.error;
}

void CheckOutput(int error, std::uintptr_t address) {
  if (error != 0) FatalError(error % 256, address);
}

void Put(std::string_view text, std::uintptr_t address) {
  if (OutputState() == platform::StreamState::kNotOpen) FatalError(kOutputNotOpen, address);
  while (!text.empty()) {
    const std::size_t room = kBlockSize - output_used;
    const std::size_t taken = std::min(room, text.size());
    std::copy_n(text.data(), taken, output_buffer + output_used);
    output_used += taken;
    text.remove_prefix(taken);
    if (output_used == kBlockSize) CheckOutput(WriteOutBuffer(), address);
  }
  if (OutputState() == platform::StreamState::kCharacterDevice) CheckOutput(WriteOutBuffer(), address);
}

// False at the end of input.
bool FillInput(std::uintptr_t address) {
  if (input_ended) return false;
  const platform::IoResult result = platform::ReadStandardInput(input_buffer, kBlockSize);
  if (result.error != 0) FatalError(result.error % 256, address);
  input_next = 0;
  input_end = result.bytes;
  if (result.bytes == 0) input_ended = true;
  return !input_ended;
}

}  // namespace

__attribute__((noinline)) void Write(std::string_view text) { Put(text, CALLER_ADDRESS()); }

__attribute__((noinline)) void WriteLine(std::string_view text) {
  const std::uintptr_t address = CALLER_ADDRESS();
  Put(std::string(text) + "\r\n", address);
}

__attribute__((noinline)) void ReadLine() {
  const std::uintptr_t address = CALLER_ADDRESS();
  if (InputState() == platform::StreamState::kNotOpen) FatalError(kInputNotOpen, address);
  while (!input_ended) {
    if (input_next == input_end && !FillInput(address)) return;
    const char c = input_buffer[input_next];
    if (c == kCtrlZ) {
      // Left unread, so every later read stops in front of it too.
      input_ended = true;
      return;
    }
    ++input_next;
    if (c == '\n') return;
  }
}

__attribute__((noinline)) void Flush() { CheckOutput(WriteOutBuffer(), CALLER_ADDRESS()); }

void FatalError(int runtime_error, std::uintptr_t address) {
  if (fatal_report_taken.exchange(true)) {
    // A fault inside the report itself, or the report already under way on
    // another thread: the process ends without a second one.
    platform::WaitMilliseconds(kOtherReportMilliseconds);
    platform::EndProcess(runtime_error);
  }
  if (OutputState() != platform::StreamState::kNotOpen) {
    // The report is tried even when what came before it could not go out. It is
    // formatted without allocating: this may run in a signal handler.
    WriteOutBuffer();
    RuntimeErrorReport report = FormatRuntimeErrorReport(runtime_error, address);
    report.text[report.size++] = '\r';
    report.text[report.size++] = '\n';
    platform::WriteStandardOutput(report.text, report.size);
  }
  platform::EndProcess(runtime_error);
}

}  // namespace console
