/*
 * Launches a child with posix_spawn and follows it through pipes or a pseudo-terminal, waitpid and
 * Linux's /proc. The constructor queues file actions that set up the child's standard input and
 * output (standard error is inherited), spawns it, and keeps only this process's ends in State.
 * Exit checks go through State::Exited, which reaps the child once and stores its status for later
 * calls. Waiting for a state of the child is done by looking every millisecond, waiting for output
 * by poll, both up to a deadline of kPatience.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "child_process.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void Check(int result, const char* what) {
  if (result != 0) Fail(what);
}

// The map holds each name once, so a change replaces the inherited value instead of adding a
// second entry. An inherited entry without '=' is dropped.
std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : options.environment) {
    if (value)
      variables[name] = *value;
    else
      variables.erase(name);
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into the strings themselves, so `texts` must stay alive and unchanged until
// the spawn is done. The null at the end is how posix_spawn finds the length.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Clamped at 0 because poll takes a negative timeout as "wait for ever": a deadline 5 ms past
// gives 0, and poll returns at once.
int Milliseconds(Clock::duration duration) {
  return static_cast<int>(
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

// A descriptor of -1 means there is none, or it is closed already. Once `status` is set the child
// has been reaped, and its pid must not be waited for or signalled again.
struct ChildProcess::State {
  pid_t pid = -1;
  int input = -1;   // our end of the child's standard input
  int output = -1;  // our end of the child's standard output
  std::optional<int> status;

  bool Exited() {
    if (status) return true;
    int raw = 0;
    // waitpid gives a child's status only once, hence the stored copy. Exit code 3 is kept as 3,
    // an end by SIGKILL (9) as 1009.
    if (waitpid(pid, &raw, WNOHANG) != pid) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
    return true;
  }

  // The system call the child's thread is blocked in, with its first argument.
  std::optional<std::pair<long, long>> BlockedSystemCall() const {
    // The line holds the call's number in decimal and then its arguments in hexadecimal, or just
    // "running" when the child is not blocked.
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, first;
    if (!(file >> number >> first) || number == "running") return std::nullopt;
    try {
      return std::pair{std::stol(number), std::stol(first, nullptr, 16)};
    } catch (const std::exception&) {
      // A value that does not fit a long counts as no known call.
      return std::nullopt;
    }
  }
};

ChildProcess::ChildProcess(const ChildOptions& options) : state_(std::make_unique<State>()) {
  if (options.command_line) throw std::invalid_argument("a raw command line is for Windows children only");
  posix_spawn_file_actions_t actions;
  Check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
  int child_input = -1, child_output = -1;

  if (options.input == ChildOptions::Input::kPipe) {
    int ends[2];
    // Close-on-exec keeps the pipe's original descriptors out of the child; the copy dup2 makes on
    // standard input stays open. A child holding the writing end too would never see its input
    // end.
    Check(pipe2(ends, O_CLOEXEC), "pipe2");
    child_input = ends[0];
    state_->input = ends[1];
    posix_spawn_file_actions_adddup2(&actions, child_input, STDIN_FILENO);
  } else if (options.input == ChildOptions::Input::kWriteOnly) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  }

  switch (options.output) {
    case ChildOptions::Output::kPipe: {
      int ends[2];
      Check(pipe2(ends, O_CLOEXEC), "pipe2");
      state_->output = ends[0];
      child_output = ends[1];
      posix_spawn_file_actions_adddup2(&actions, child_output, STDOUT_FILENO);
      break;
    }
    case ChildOptions::Output::kTerminal: {
      int controller = -1;
      termios raw{};
      cfmakeraw(&raw);
      Check(openpty(&controller, &child_output, nullptr, &raw, nullptr), "openpty");
      // openpty takes no close-on-exec flag, so both sides get it here.
      fcntl(controller, F_SETFD, FD_CLOEXEC);
      fcntl(child_output, F_SETFD, FD_CLOEXEC);
      state_->output = controller;
      posix_spawn_file_actions_adddup2(&actions, child_output, STDOUT_FILENO);
      break;
    }
    case ChildOptions::Output::kFile:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
      break;
    case ChildOptions::Output::kClosed:
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      break;
    case ChildOptions::Output::kReadOnly:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_RDONLY, 0);
      break;
    case ChildOptions::Output::kFull:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      break;
  }

  std::vector<std::string> arguments{options.program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment = ChildEnvironment(options);
  std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
  // The child starts with every signal's default action, whatever this process
  // ignores: the program has to take care of SIGPIPE itself.
  posix_spawnattr_t attributes;
  Check(posix_spawnattr_init(&attributes), "posix_spawnattr_init");
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // File actions run in the order they were added, so a relative output_file is opened from this
  // process's directory, while a relative program path is looked up from the child's new one.
  if (!options.working_directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  const int spawned =
      posix_spawn(&state_->pid, options.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copies now. Were the output's writing end left open here, reading to the
  // end would never meet one.
  if (child_input != -1) close(child_input);
  if (child_output != -1) close(child_output);
  if (spawned != 0) {
    // posix_spawn returns its error number, while Fail reads errno.
    errno = spawned;
    Fail("posix_spawn " + options.program);
  }
  // A child that stops reading must not end the test by a signal.
  std::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  if (!state_->Exited()) {
    kill(state_->pid, SIGKILL);
    waitpid(state_->pid, nullptr, 0);
  }
  if (state_->input != -1) close(state_->input);
  if (state_->output != -1) close(state_->output);
}

void ChildProcess::WriteInput(std::string_view bytes) {
  while (!bytes.empty()) {
    // A pipe may take only part of the bytes; the loop goes on with the rest.
    const ssize_t written = write(state_->input, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // A child that has ended reads nothing more; what it did is for the test to judge.
      if (errno == EPIPE) return;
      Fail("writing the child's input");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void ChildProcess::CloseInput() {
  if (state_->input != -1) close(state_->input);
  // Forgetting the number makes a second call harmless and keeps the destructor from closing a
  // descriptor that has since been given to something else.
  state_->input = -1;
}

void ChildProcess::CloseOutputReader() {
  if (state_->output != -1) close(state_->output);
  state_->output = -1;
}

bool ChildProcess::WaitUntilWaitingForInput() {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    if (state_->Exited()) return false;
    int unread = 0;
    if (state_->input != -1 && ioctl(state_->input, FIONREAD, &unread) != 0) Fail("FIONREAD on the child's input");
    const auto call = state_->BlockedSystemCall();
    // Both conditions are needed: a child can still show as blocked in read just after bytes were
    // written, before it has woken to take them.
    if (unread == 0 && call && call->first == SYS_read && call->second == STDIN_FILENO) return true;
    Pause();
  }
  return false;
}

bool ChildProcess::IsSleeping() {
  const auto call = state_->BlockedSystemCall();
  if (!call) return false;
#ifdef SYS_nanosleep
  // Which of the two calls a sleep ends up in depends on the C library and the architecture, and
  // some architectures have no nanosleep call.
  if (call->first == SYS_nanosleep) return true;
#endif
  return call->first == SYS_clock_nanosleep;
}

std::size_t ChildProcess::OutputReady() {
  int ready = 0;
  if (ioctl(state_->output, FIONREAD, &ready) != 0) Fail("FIONREAD on the child's output");
  return static_cast<std::size_t>(ready);
}

std::string ChildProcess::ReadOutput(std::size_t count) {
  std::string bytes;
  const auto deadline = Clock::now() + kPatience;
  while (bytes.size() < count) {
    pollfd ready{state_->output, POLLIN, 0};
    // Only the time left is allowed each round, so all the reads together share one kPatience.
    const int polled = poll(&ready, 1, Milliseconds(deadline - Clock::now()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char buffer[4096];
    // Never takes more than was asked for, so later output stays for the next call: a count of
    // 5000 allows at most 4096 bytes, then the remaining 904.
    const ssize_t got = read(state_->output, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    // A terminal whose other side is closed reports EIO instead of an end.
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// No output reaches npos bytes, so only the end of the output or the deadline stops the reading.
std::string ChildProcess::ReadOutputToEnd() { return ReadOutput(std::string::npos); }

int ChildProcess::WaitForExit() {
  const auto deadline = Clock::now() + kPatience;
  while (!state_->Exited()) {
    if (Clock::now() >= deadline) {
      kill(state_->pid, SIGKILL);
      waitpid(state_->pid, nullptr, 0);
      // Storing -1 marks the child as reaped, so the destructor neither kills nor waits again.
      state_->status = -1;
      break;
    }
    Pause();
  }
  return *state_->status;
}

void ChildProcess::SendSignal(int signal_number) {
  // A child that has already ended is left alone: Exited has reaped it, and its pid may belong to
  // another process.
  if (!state_->Exited() && kill(state_->pid, signal_number) != 0) Fail("kill");
}
