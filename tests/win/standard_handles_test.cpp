// The program's standard handles as Windows hands them over: missing, a pipe
// whose other end is gone, a disk file.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "windows_process.h"

namespace {

const std::string kAddress = "[0-9A-F]{" + std::to_string(2 * sizeof(void*)) + "}";

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    EXPECT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
  }
  ~Pipe() {
    if (read != nullptr) CloseHandle(read);
    if (write != nullptr) CloseHandle(write);
  }
  void CloseRead() {
    CloseHandle(read);
    read = nullptr;
  }
  void CloseWrite() {
    CloseHandle(write);
    write = nullptr;
  }
  std::string ReadAll() {
    std::string data;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
    return data;
  }
};

TEST(StandardHandles, NoInputEndsTheFinalWaitWithRuntimeError104) {
  Pipe output;
  const unsigned long exit_code = RunWithHandles(REEL_DEMO_PATH, "reel-demo", nullptr, output.write);
  output.CloseWrite();
  const std::string written = output.ReadAll();
  EXPECT_TRUE(std::regex_match(written, std::regex("give a video filename\r\nRuntime error 104 at " + kAddress +
                                                   "\r\n")))
      << written;
  EXPECT_EQ(exit_code, 104u);
}

TEST(StandardHandles, NoOutputEndsTheFirstWriteWithRuntimeError105) {
  Pipe input;
  input.CloseWrite();
  EXPECT_EQ(RunWithHandles(REEL_DEMO_PATH, "reel-demo", input.read, nullptr), 105u);
}

TEST(StandardHandles, AClosedInputPipeIsTheEndOfInput) {
  // RunProcess closes its end of the input pipe after the (empty) input.
  const ProcessOutcome outcome = RunProcess(REEL_DEMO_PATH, "reel-demo");
  EXPECT_EQ(outcome.output, "give a video filename\r\n");
  EXPECT_EQ(outcome.exit_code, 0u);
}

TEST(StandardHandles, AnOutputPipeWithoutReaderEndsWithTheSystemsErrorCode) {
  // The code a write into a pipe without reader fails with, here and now.
  Pipe probe;
  probe.CloseRead();
  DWORD written = 0;
  ASSERT_FALSE(WriteFile(probe.write, "x", 1, &written, nullptr));
  const unsigned long write_error = GetLastError();

  Pipe input;
  input.CloseWrite();
  Pipe output;
  output.CloseRead();
  EXPECT_EQ(RunWithHandles(REEL_DEMO_PATH, "reel-demo", input.read, output.write), write_error % 256);
}

TEST(StandardHandles, ADiskFileReceivesTheWholeOutput) {
  char directory[MAX_PATH];
  char path[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, directory), 0u);
  ASSERT_NE(GetTempFileNameA(directory, "out", 0, path), 0u);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  Pipe input;
  input.CloseWrite();
  const unsigned long exit_code = RunWithHandles(REEL_DEMO_PATH, "reel-demo missing.avi", input.read, file);
  CloseHandle(file);

  const HANDLE reader = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  char buffer[256];
  DWORD got = 0;
  ReadFile(reader, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(reader);
  DeleteFileA(path);
  EXPECT_EQ(std::string(buffer, got), "libreel.dll not found\r\nReel not found\r\n");
  EXPECT_EQ(exit_code, 0u);
}

}  // namespace
