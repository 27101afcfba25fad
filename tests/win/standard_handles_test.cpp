// The program's standard handles as Windows hands them over: missing, a pipe
// whose other end is gone, a disk file.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "child_process.h"

namespace {

const std::string kAddress = "[0-9A-F]{" + std::to_string(2 * sizeof(void*)) + "}";

ChildOptions Demo(ChildOptions::Input input, ChildOptions::Output output) {
  ChildOptions demo;
  demo.program = REEL_DEMO_PATH;
  demo.input = input;
  demo.output = output;
  return demo;
}

TEST(StandardHandles, NoInputEndsTheFinalWaitWithRuntimeError104) {
  const ChildOutcome outcome = RunChildToEnd(Demo(ChildOptions::Input::kClosed, ChildOptions::Output::kPipe));
  EXPECT_TRUE(std::regex_match(outcome.output, std::regex("give a video filename\r\nRuntime error 104 at " +
                                                          kAddress + "\r\n")))
      << outcome.output;
  EXPECT_EQ(outcome.status, 104);
}

TEST(StandardHandles, NoOutputEndsTheFirstWriteWithRuntimeError105) {
  EXPECT_EQ(RunChildToEnd(Demo(ChildOptions::Input::kPipe, ChildOptions::Output::kClosed)).status, 105);
}

TEST(StandardHandles, AClosedInputPipeIsTheEndOfInput) {
  const ChildOutcome outcome = RunChildToEnd(Demo(ChildOptions::Input::kPipe, ChildOptions::Output::kPipe));
  EXPECT_EQ(outcome.output, "give a video filename\r\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST(StandardHandles, AnOutputPipeWithoutReaderEndsWithTheSystemsErrorCode) {
  // The code a write into a pipe without reader fails with, here and now.
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  CloseHandle(read);
  DWORD written = 0;
  const BOOL wrote = WriteFile(write, "x", 1, &written, nullptr);
  const DWORD write_error = GetLastError();
  CloseHandle(write);
  ASSERT_FALSE(wrote);

  // The program writes nothing before its input ends: its one block goes out at
  // the end, when the reader is long gone.
  ChildProcess demo(Demo(ChildOptions::Input::kPipe, ChildOptions::Output::kPipe));
  demo.CloseOutputReader();
  demo.CloseInput();
  EXPECT_EQ(demo.WaitForExit(), static_cast<int>(write_error % 256));
}

TEST(StandardHandles, ADiskFileReceivesTheWholeOutput) {
  const std::filesystem::path file = std::filesystem::path(WORK_DIR) / "disk-file-output";
  std::filesystem::create_directories(file.parent_path());
  ChildOptions demo = Demo(ChildOptions::Input::kPipe, ChildOptions::Output::kFile);
  demo.arguments = {"missing.avi"};
  demo.output_file = file.string();
  const int status = RunChildToEnd(demo).status;
  std::ifstream written(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()),
            "libreel.dll not found\r\nReel not found\r\n");
  EXPECT_EQ(status, 0);
}

}  // namespace
