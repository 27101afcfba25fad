/*
 * Runs a child program with chosen standard handles and returns its exit code, with its output
 * when pipes are used. RunProcess starts the child on two pipes, feeds its input from a second
 * thread while the calling thread reads the output to its end, and only then waits for the exit.
 * That order matters, since a child blocked on a full output pipe would never exit. RunWithHandles
 * passes the caller's handles straight to the same start and wait.
 */
#include "windows_process.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

namespace {

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// Both ends are created inheritable; the end the parent keeps is made private.
Pipe MakePipe(bool child_reads) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Pipe pipe;
  if (!CreatePipe(&pipe.read, &pipe.write, &inheritable, 0)) throw std::runtime_error("CreatePipe failed");
  // A child that inherited the write end of its own input pipe would hold that pipe open itself
  // and never see the end of its input.
  SetHandleInformation(child_reads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

// Stops quietly at the first failed write, so a child that exits with input unread causes no error
// here.
void WriteAll(HANDLE handle, const std::string& data) {
  std::size_t done = 0;
  DWORD written = 0;
  while (done < data.size() &&
         WriteFile(handle, data.data() + done, static_cast<DWORD>(data.size() - done), &written, nullptr))
    done += written;
}

// A failed read is the normal end: it comes once the last write end is closed and the buffered
// bytes are used up.
std::string ReadAll(HANDLE handle) {
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  return data;
}

}  // namespace

// Only a leading slash marks a Unix path: "/tmp/a.exe" becomes "Z:\tmp\a.exe".
std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

namespace {

PROCESS_INFORMATION Start(const std::string& program, const std::string& command_line, HANDLE input,
                          HANDLE output) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::string line = command_line;  // CreateProcessA may write into it
  const std::string application = WindowsPath(program);
  if (!CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    throw std::runtime_error("cannot start " + application + ": error " + std::to_string(GetLastError()));
  return process;
}

// Closes both handles, so the caller must not use process afterwards. The wait has no time limit.
unsigned long Finish(const PROCESS_INFORMATION& process) {
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exit_code;
}

}  // namespace

unsigned long RunWithHandles(const std::string& program, const std::string& command_line, HANDLE input,
                             HANDLE output) {
  return Finish(Start(program, command_line, input, output));
}

ProcessOutcome RunProcess(const std::string& program, const std::string& command_line, const std::string& input) {
  const Pipe stdin_pipe = MakePipe(true);
  const Pipe stdout_pipe = MakePipe(false);
  PROCESS_INFORMATION process{};
  try {
    process = Start(program, command_line, stdin_pipe.read, stdout_pipe.write);
  } catch (...) {
    // Start throws before an end has been closed, so all four are still open here.
    for (HANDLE end : {stdin_pipe.read, stdin_pipe.write, stdout_pipe.read, stdout_pipe.write}) CloseHandle(end);
    throw;
  }
  // Only the child holds these ends now, so its exit ends our reads.
  CloseHandle(stdin_pipe.read);
  CloseHandle(stdout_pipe.write);

  // Written on a thread of its own, so that a program that writes before it
  // reads never waits on a full pipe.
  std::thread feeder([&] {
    WriteAll(stdin_pipe.write, input);
    CloseHandle(stdin_pipe.write);
  });
  ProcessOutcome outcome;
  outcome.output = ReadAll(stdout_pipe.read);
  // The thread uses input and stdin_pipe by reference, so it must end before this function
  // returns.
  feeder.join();
  CloseHandle(stdout_pipe.read);
  outcome.exit_code = Finish(process);
  return outcome;
}
