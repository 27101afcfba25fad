#include "wine_linux_view.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace wine {
namespace {

// Linux system call numbers of the Wine process, which has the child's width.
struct SystemCalls {
  long read;
  std::vector<long> sleeps;  // the select Wine sleeps in, and the kernel's own sleeps
};

const SystemCalls& LinuxSystemCalls() {
  static const SystemCalls calls = sizeof(void*) == 8 ? SystemCalls{0, {270, 23, 35, 230}}
                                                      : SystemCalls{3, {308, 413, 142, 162, 265, 407}};
  return calls;
}

// A thread waits for an object by reading the server's wake-up message, 16
// bytes; its requests to the server read longer replies.
constexpr unsigned long kWakeUpMessageSize = 16;

std::string ReadWholeFile(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(file);
  return data;
}

}  // namespace

// Windows process ids repeat from one Wine prefix to the next, so the name also
// holds the Linux id of this prefix's server (Wine opens files in its server:
// Z:\proc\self is the server).
std::string UniqueProgramName() {
  static const long server = std::atol(ReadWholeFile("Z:\\proc\\self\\stat").c_str());
  static std::atomic<unsigned> started{0};
  return "reel-demo-" + std::to_string(server) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++started);
}

const std::string* LinuxView::Directory() {
  if (directory_) return &*directory_;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
  do {
    if (!std::isdigit(static_cast<unsigned char>(found.cFileName[0]))) continue;
    const std::string directory = std::string("Z:\\proc\\") + found.cFileName;
    const std::string command_line = ReadWholeFile(directory + "\\cmdline");
    if (command_line.rfind(program_name_ + ' ', 0) == 0 || command_line.rfind(program_name_ + '\0', 0) == 0)
      directory_ = directory;
  } while (!directory_ && FindNextFileA(search, &found));
  FindClose(search);
  return directory_ ? &*directory_ : nullptr;
}

// Z:\proc\<pid>\syscall: "number arg1 arg2 arg3 ...", or "running".
std::optional<LinuxView::SystemCall> LinuxView::BlockedSystemCall() {
  const std::string* directory = Directory();
  if (directory == nullptr) return std::nullopt;
  const std::string text = ReadWholeFile(*directory + "\\syscall");
  SystemCall call{};
  if (std::sscanf(text.c_str(), "%ld %lx %lx %lx", &call.number, &call.arguments[0], &call.arguments[1],
                  &call.arguments[2]) != 4)
    return std::nullopt;
  return call;
}

bool LinuxView::WaitingForAnObject() {
  const std::optional<SystemCall> call = BlockedSystemCall();
  return call && call->number == LinuxSystemCalls().read && call->arguments[2] == kWakeUpMessageSize;
}

bool LinuxView::Sleeping() {
  const std::optional<SystemCall> call = BlockedSystemCall();
  const std::vector<long>& sleeps = LinuxSystemCalls().sleeps;
  return call && std::find(sleeps.begin(), sleeps.end(), call->number) != sleeps.end();
}

long LinuxView::VoluntarySwitches() {
  const std::string* directory = Directory();
  if (directory == nullptr) return 0;
  const std::string thread = directory->substr(directory->rfind('\\') + 1);
  const std::string status = ReadWholeFile(*directory + "\\task\\" + thread + "\\status");
  const std::string key = "voluntary_ctxt_switches:";
  const std::size_t at = status.find(key);
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + key.size());
}

}  // namespace wine
