#include <dlfcn.h>

#include "platform.h"

namespace platform {

const char* const kEngineLibraryFileName = "libreel.so";
const char kDirectorySeparator = '/';

LibraryHandle LoadLibraryFile(const std::string& name_or_path) {
  return dlopen(name_or_path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindEntryPoint(LibraryHandle library, const char* name) { return dlsym(library, name); }

}  // namespace platform
