// Windows children, as the suite runs them under Wine: pipes and devices as
// their standard handles, a raw command line, an environment block.
#include "child_process.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "wine_linux_view.h"
#include "wine_path.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

using wine::WindowsPath;

const DWORD kPatienceMilliseconds = static_cast<DWORD>(std::chrono::milliseconds(kPatience).count());

// The program's split knows no escapes: a quoted stretch is all an argument
// with blanks (or an empty one) needs, and one with a quote cannot be given.
std::string CommandLineArgument(const std::string& argument) {
  if (argument.find('"') != std::string::npos) throw std::invalid_argument("argument with a quote: " + argument);
  const bool plain = !argument.empty() && std::none_of(argument.begin(), argument.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' && c != '\0';
  });
  return plain ? argument : "\"" + argument + "\"";
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// This process's environment with the options' changes, as a block for
// CreateProcess. Windows compares variable names without regard to case.
std::string EnvironmentBlock(const ChildOptions& options) {
  std::vector<std::string> entries;
  char* strings = GetEnvironmentStringsA();
  for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) entries.emplace_back(entry);
  FreeEnvironmentStringsA(strings);
  for (const auto& [name, value] : options.environment) {
    std::erase_if(entries, [&](const std::string& entry) {
      // Names of the form "=C:" keep their leading '='.
      const std::size_t equals = entry.find('=', 1);
      return SameName(entry.substr(0, equals), name);
    });
    if (value) entries.push_back(name + "=" + *value);
  }
  std::string block;
  for (const std::string& entry : entries) block += entry + '\0';
  return block + '\0';
}

void MakeInheritable(HANDLE handle) {
  if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) Fail("SetHandleInformation");
}

// The null device, opened for `access` only, as a handle the child inherits.
HANDLE NullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE device =
      CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) Fail("opening NUL");
  return device;
}

void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

struct ChildProcess::State {
  PROCESS_INFORMATION process{};
  HANDLE input = nullptr;        // our end of the child's standard input
  HANDLE input_peek = nullptr;   // the child's end, kept to see what it has not read
  HANDLE output = nullptr;       // our end of the child's standard output
  std::optional<int> status;
  std::optional<wine::LinuxView> linux_view;  // once a child with a name of ours is started
  long switches_before_input = 0;             // the view's VoluntarySwitches() before the last input

  bool Exited() {
    if (status) return true;
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    status = static_cast<int>(code);
    return true;
  }

  DWORD UnreadInput() const {
    DWORD available = 0;
    if (input_peek == nullptr || !PeekNamedPipe(input_peek, nullptr, 0, nullptr, &available, nullptr)) return 0;
    return available;
  }

  wine::LinuxView& View() {
    if (!linux_view) throw std::logic_error("a child started with a raw command line cannot be watched");
    return *linux_view;
  }

  // Ends a child that outlived the test's patience; ending takes a moment too.
  void Terminate() {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kPatienceMilliseconds);
  }
};

ChildProcess::ChildProcess(const ChildOptions& options) : state_(std::make_unique<State>()) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE child_input = nullptr, child_output = nullptr;

  switch (options.input) {
    case ChildOptions::Input::kPipe:
      if (!CreatePipe(&child_input, &state_->input, nullptr, 0)) Fail("CreatePipe");
      MakeInheritable(child_input);
      if (!DuplicateHandle(GetCurrentProcess(), child_input, GetCurrentProcess(), &state_->input_peek, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        Fail("DuplicateHandle");
      break;
    case ChildOptions::Input::kClosed:
      break;
    case ChildOptions::Input::kWriteOnly:
      child_input = NullDevice(GENERIC_WRITE);
      break;
  }
  switch (options.output) {
    case ChildOptions::Output::kPipe:
      if (!CreatePipe(&state_->output, &child_output, nullptr, 0)) Fail("CreatePipe");
      break;
    case ChildOptions::Output::kTerminal:
      throw std::runtime_error("no terminal to give a child on this system");
    case ChildOptions::Output::kFile:
      child_output = CreateFileA(WindowsPath(options.output_file).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
      if (child_output == INVALID_HANDLE_VALUE) Fail("creating " + options.output_file);
      break;
    case ChildOptions::Output::kClosed:
      break;
    case ChildOptions::Output::kReadOnly:
      child_output = NullDevice(GENERIC_READ);
      break;
    case ChildOptions::Output::kFull:
      // Wine hands the Linux device through: a character device whose every
      // write fails with ERROR_DISK_FULL.
      child_output = CreateFileA("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
      if (child_output == INVALID_HANDLE_VALUE) Fail("opening Z:\\dev\\full");
      break;
  }
  if (child_output != nullptr) MakeInheritable(child_output);
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;

  std::string name;
  std::string command_line;
  if (options.command_line) {
    command_line = *options.command_line;
  } else {
    name = wine::UniqueProgramName();
    command_line = name;
    for (const std::string& argument : options.arguments) command_line += ' ' + CommandLineArgument(argument);
  }
  std::string environment = EnvironmentBlock(options);
  const std::string program = WindowsPath(options.program);
  const std::string working_directory = options.working_directory.empty() ? "" : WindowsPath(options.working_directory);
  // Wine now and then fails a start with ERROR_INTERNAL_ERROR when the machine
  // is busy; the program has not run then, and a second start is a fresh one.
  BOOL started = FALSE;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    std::string line = command_line;
    started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                             working_directory.empty() ? nullptr : working_directory.c_str(), &startup, &state_->process);
    error = GetLastError();
    if (!started && error != ERROR_INTERNAL_ERROR) break;
  }
  CloseIfOpen(child_input);
  CloseIfOpen(child_output);
  if (!started) {
    SetLastError(error);
    Fail("starting " + program);
  }
  if (!name.empty()) state_->linux_view.emplace(name);
}

ChildProcess::~ChildProcess() {
  if (!state_->Exited()) state_->Terminate();
  CloseIfOpen(state_->input);
  CloseIfOpen(state_->input_peek);
  CloseIfOpen(state_->output);
  CloseHandle(state_->process.hThread);
  CloseHandle(state_->process.hProcess);
}

void ChildProcess::WriteInput(std::string_view bytes) {
  if (!bytes.empty() && state_->linux_view) state_->switches_before_input = state_->linux_view->VoluntarySwitches();
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(state_->input, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      // A child that has ended reads nothing more; what it did is for the test to judge.
      const DWORD error = GetLastError();
      if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) return;
      Fail("writing the child's input");
    }
    bytes.remove_prefix(written);
  }
}

void ChildProcess::CloseInput() { CloseIfOpen(state_->input); }

void ChildProcess::CloseOutputReader() { CloseIfOpen(state_->output); }

bool ChildProcess::WaitUntilWaitingForInput() {
  wine::LinuxView& view = state_->View();
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    if (state_->Exited()) return false;
    // The program waits for nothing but its input and the full-screen time,
    // which is a sleep, not a wait for an object. A read that took the last
    // input may still look like a wait until its thread gets to run again: the
    // wait that counts began after the input was given, and lasts.
    const long switches = view.VoluntarySwitches();
    if (switches > state_->switches_before_input && state_->UnreadInput() == 0 && view.WaitingForAnObject()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (view.VoluntarySwitches() == switches && state_->UnreadInput() == 0 && view.WaitingForAnObject())
        return true;
    }
    Pause();
  }
  return false;
}

bool ChildProcess::IsSleeping() {
  return state_->View().Sleeping();
}

std::size_t ChildProcess::OutputReady() {
  DWORD available = 0;
  if (!PeekNamedPipe(state_->output, nullptr, 0, nullptr, &available, nullptr)) return 0;
  return available;
}

std::string ChildProcess::ReadOutput(std::size_t count) {
  std::string bytes;
  const auto deadline = Clock::now() + kPatience;
  while (bytes.size() < count && Clock::now() < deadline) {
    DWORD available = 0;
    // Fails once the child's end is closed and everything is read.
    if (!PeekNamedPipe(state_->output, nullptr, 0, nullptr, &available, nullptr)) break;
    if (available == 0) {
      Pause();
      continue;
    }
    char buffer[4096];
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>({sizeof buffer, available, count - bytes.size()}));
    DWORD got = 0;
    if (!ReadFile(state_->output, buffer, wanted, &got, nullptr) || got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

std::string ChildProcess::ReadOutputToEnd() { return ReadOutput(std::string::npos); }

int ChildProcess::WaitForExit() {
  if (!state_->Exited() && WaitForSingleObject(state_->process.hProcess, kPatienceMilliseconds) != WAIT_OBJECT_0) {
    state_->Terminate();
    state_->status = -1;
  }
  state_->Exited();
  return *state_->status;
}
