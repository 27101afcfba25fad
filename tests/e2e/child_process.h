// Starts the program under test as a child process whose standard streams the
// test controls: the one launcher of every test suite here. One implementation
// per system (child_process_<system>.cpp); what both share is in child_process.cpp.
//
// Every wait is bounded (kPatience): a child that hangs makes the test fail
// instead of stopping the suite. No wait is a measurement.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::chrono::seconds kPatience{30};

struct ChildOptions {
  // kWriteOnly: open, but only for writing.
  enum class Input { kPipe, kClosed, kWriteOnly };
  // kTerminal: a pseudo-terminal in raw mode, so bytes pass unchanged;
  // kFile: a new file at output_file; kReadOnly: open, but only for reading;
  // kFull: a device on which every write fails for lack of space.
  enum class Output { kPipe, kTerminal, kFile, kClosed, kReadOnly, kFull };

  std::string program;
  std::vector<std::string> arguments;  // after the program's name
  // Windows only: the command line exactly as the child's GetCommandLineA shows it,
  // in place of one made of a name and `arguments`. Such a child cannot be
  // watched waiting (WaitUntilWaitingForInput, IsSleeping), which needs a name
  // of the launcher's own at the start of the line.
  std::optional<std::string> command_line;
  // Changes to this process's environment: a value sets, nullopt removes.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::string working_directory;  // the child's current directory; empty: this process's
  Input input = Input::kPipe;
  Output output = Output::kPipe;
  std::string output_file;
};

struct ChildOutcome {
  std::string output;  // empty unless the output is a pipe or a terminal
  int status = 0;      // as ChildProcess::WaitForExit gives it
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();  // ends a child that still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Bytes a child that has ended (or closed its input) no longer takes are dropped.
  void WriteInput(std::string_view bytes);
  void CloseInput();
  // Closes the reading end of the output pipe: the child's next write fails.
  void CloseOutputReader();

  // Waits until the child is blocked reading its standard input with nothing
  // left to read there. False when it ends first, or after kPatience.
  bool WaitUntilWaitingForInput();
  // Whether the child's thread is blocked in a sleep right now.
  bool IsSleeping();

  // How many bytes of output have arrived and are not read yet.
  std::size_t OutputReady();
  // Reads exactly `count` bytes, waiting for them; fewer only when the output
  // ends or kPatience passes.
  std::string ReadOutput(std::size_t count);
  // Reads until the output ends (or kPatience passes).
  std::string ReadOutputToEnd();

  // The exit status; 1000 + the signal number when a signal ended it; -1 when it
  // did not end within kPatience (it is then ended).
  int WaitForExit();

#if !defined(_WIN32)
  // Sends the child a signal, as a terminal's Ctrl+C (SIGINT) or a kill would.
  void SendSignal(int signal_number);
#endif

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Starts the child, writes `input` to its input pipe (when it has one) and closes
// it, and collects its output and its exit status.
ChildOutcome RunChildToEnd(const ChildOptions& options, std::string_view input = {});
