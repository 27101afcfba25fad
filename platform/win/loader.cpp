#include <windows.h>

#include <string>

#include "platform.h"

namespace platform {

const char* const kEngineLibraryFileName = "libreel.dll";
const char kDirectorySeparator = '\\';

namespace {

// Takes the current directory out of the DLL search for the whole process:
// anyone's libreel.dll may lie there, beside a clip (DLL planting). A DLL
// directory stands in its place in the search (the program's own directory, first
// in the search anyway, so nothing is added); the rest (the system's directories,
// then PATH) stays. An empty DLL directory would do the same on Windows, but Wine
// then still searches the current directory.
void LeaveCurrentDirectoryOutOfDllSearch() {
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0) break;
    if (length < program.size()) {
      program.resize(length);
      break;
    }
    program.resize(program.size() * 2);  // truncated: a long path
  }
  const std::size_t separator = program.find_last_of(L"\\/");
  program.resize(separator == std::wstring::npos ? 0 : separator);
  SetDllDirectoryW(program.c_str());
}

}  // namespace

LibraryHandle LoadLibraryFile(const std::string& name_or_path) {
  static const bool once = (LeaveCurrentDirectoryOutOfDllSearch(), true);
  static_cast<void>(once);
  return reinterpret_cast<LibraryHandle>(LoadLibraryA(name_or_path.c_str()));
}

void* FindEntryPoint(LibraryHandle library, const char* name) {
  // An entry point's address travels as void* and is cast to its slot's type
  // by the binding; going through an integer keeps GCC's function-cast
  // warnings quiet without hiding a real mismatch anywhere else.
  return reinterpret_cast<void*>(
      reinterpret_cast<std::uintptr_t>(GetProcAddress(static_cast<HMODULE>(library), name)));
}

}  // namespace platform
