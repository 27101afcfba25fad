#include <windows.h>

#include "platform.h"

namespace platform {

const char* const kEngineLibraryFileName = "libreel.dll";
const char kDirectorySeparator = '\\';

LibraryHandle LoadLibraryFile(const std::string& name_or_path) {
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
