#include <windows.h>

#include <algorithm>

#include "platform/platform.h"

namespace platform {
namespace {

StreamState StateOf(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return StreamState::kNotOpen;
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  // A handle value that names nothing (the parent closed it) is no stream.
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return StreamState::kNotOpen;
  return type == FILE_TYPE_CHAR ? StreamState::kCharacterDevice : StreamState::kFileOrPipe;
}

}  // namespace

StreamState StandardInputState() { return StateOf(STD_INPUT_HANDLE); }

StreamState StandardOutputState() { return StateOf(STD_OUTPUT_HANDLE); }

IoResult WriteStandardOutput(const char* data, std::size_t size) {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  IoResult result;
  while (result.bytes < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - result.bytes, MAXDWORD));
    DWORD written = 0;
    if (!WriteFile(handle, data + result.bytes, chunk, &written, nullptr)) {
      result.error = static_cast<int>(GetLastError());
      break;
    }
    if (written == 0) {
      // Success without progress would never end the loop.
      result.error = ERROR_WRITE_FAULT;
      break;
    }
    result.bytes += written;
  }
  return result;
}

IoResult ReadStandardInput(char* buffer, std::size_t capacity) {
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
  DWORD got = 0;
  if (ReadFile(handle, buffer, wanted, &got, nullptr)) return {got, 0};
  const DWORD error = GetLastError();
  // The writing end of the pipe was closed: that is where the input ends.
  if (error == ERROR_BROKEN_PIPE) return {0, 0};
  return {0, static_cast<int>(error)};
}

}  // namespace platform
