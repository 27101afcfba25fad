// The facilities the portable core needs from the operating system, one function
// or two each. platform/posix/ and platform/win/ implement them in one small file
// per facility, named as the sections below say (posix/setting.cpp, win/setting.cpp,
// ...); the build compiles exactly one of the two folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// --- Machine-wide setting (setting.cpp) ---
// The raw bytes of the engine's "InstallDir" setting, exactly as stored (a
// terminating NUL included when the store keeps one); nullopt when the setting,
// or the place that holds it, is missing or cannot be read, or is no value a path
// fits (longer than setting::kMaxBytes, or not a regular file).
std::optional<std::string> ReadInstallDirSetting();

// --- Library loader (loader.cpp) ---
extern const char* const kEngineLibraryFileName;  // "libreel.so", "libreel.dll"
extern const char kDirectorySeparator;            // ends the installation directory
using LibraryHandle = void*;
// A plain file name goes through the system's library search; null on failure.
LibraryHandle LoadLibraryFile(const std::string& name_or_path);
void* FindEntryPoint(LibraryHandle library, const char* name);

// --- Wait (wait.cpp) ---
void WaitMilliseconds(unsigned milliseconds);

// --- Text (text.cpp) ---
// The file name from the system's narrow character set to UTF-8, through UTF-16.
std::string NarrowToUtf8(std::string_view narrow);

// --- Command line (command_line.cpp) ---
// Argument 1: the video file name, or empty when there is none.
std::string VideoFileArgument(int argc, char** argv);

// --- Standard streams (standard_streams.cpp) ---
// A standard stream (input, output, error) that the parent left closed is held by
// the null device before anything else opens a file, which would otherwise take
// its place: the engine's media file read as Enter presses. Input and output are
// held the wrong way round (the null device open for writing as input, for reading
// as output), so the console still finds them not open for their use, as they
// were; error output is held writable, and what is written there is dropped.
void HoldClosedStandardStreams();

// --- Console handles (console.cpp) ---
enum class StreamState { kNotOpen, kCharacterDevice, kFileOrPipe };
StreamState StandardInputState();
StreamState StandardOutputState();
struct IoResult {
  std::size_t bytes = 0;
  int error = 0;  // the system's error code; 0 on success and at the end of input
};
// Writes all of data, or stops at the first failure.
IoResult WriteStandardOutput(const char* data, std::size_t size);
// Reads up to capacity bytes; 0 bytes with no error is the end of input (a closed
// pipe counts as the end of input too).
IoResult ReadStandardInput(char* buffer, std::size_t capacity);

// --- Fault trap (fault.cpp) ---
// A processor fault on the program's thread that nothing else handles ends up in
// on_fault with its runtime error number (216 for an access violation) and the
// faulting instruction's address. on_fault does not return.
using FaultHandler = void (*)(int runtime_error, std::uintptr_t instruction_address);
void InstallFaultTrap(FaultHandler on_fault);
// A deadline for the clean-up after a fault, which may wait for what the faulting
// code held (a lock inside the engine call that faulted). Unless the deadline is
// disarmed within `seconds`, on_expiry runs, on whatever thread the system picks,
// and ends the process. Both calls neither allocate nor take a lock, so the fault
// handler may make them; InstallFaultTrap comes first.
using DeadlineHandler = void (*)();
void ArmFaultDeadline(unsigned seconds, DeadlineHandler on_expiry);
void DisarmFaultDeadline();

// --- Process (process.cpp) ---
[[noreturn]] void EndProcess(int exit_status);

}  // namespace platform
