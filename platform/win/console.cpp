#include <windows.h>
#include <winternl.h>

#include <algorithm>

#include "platform.h"

namespace platform {
namespace {

// Whether the handle was opened with one of `rights`; a handle the system
// cannot describe is given the benefit of the doubt.
bool Grants(HANDLE handle, ACCESS_MASK rights) {
  PUBLIC_OBJECT_BASIC_INFORMATION information{};
  if (!NT_SUCCESS(NtQueryObject(handle, ObjectBasicInformation, &information, sizeof information, nullptr)))
    return true;
  return (information.GrantedAccess & rights) != 0;
}

// A stream open the wrong way round is no stream for this direction either.
StreamState StateOf(DWORD which, ACCESS_MASK rights) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !Grants(handle, rights)) return StreamState::kNotOpen;
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  // A handle value that names nothing (the parent closed it) is no stream.
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return StreamState::kNotOpen;
  return type == FILE_TYPE_CHAR ? StreamState::kCharacterDevice : StreamState::kFileOrPipe;
}

}  // namespace

StreamState StandardInputState() { return StateOf(STD_INPUT_HANDLE, FILE_READ_DATA); }

StreamState StandardOutputState() { return StateOf(STD_OUTPUT_HANDLE, FILE_WRITE_DATA | FILE_APPEND_DATA); }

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
