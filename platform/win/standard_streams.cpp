// A handle value is reused by the next handle the process opens once nothing
// holds it, so a standard handle whose value names nothing (the parent closed it)
// would become the engine's file. No handle at all (null) can be no other
// handle, and is left as it is.
#include <windows.h>

#include "platform.h"

namespace platform {
namespace {

bool NamesNothing(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(NO_ERROR);
  return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE;
}

}  // namespace

void HoldClosedStandardStreams() {
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (!NamesNothing(GetStdHandle(stream))) continue;
    const DWORD wrong_way = stream == STD_OUTPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    const HANDLE held = CreateFileA("NUL", wrong_way, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held != INVALID_HANDLE_VALUE) SetStdHandle(stream, held);
  }
}

}  // namespace platform
