#include <dlfcn.h>

#include "platform.h"

namespace platform {

const char* const kEngineLibraryFileName = "libreel.so";
const char kDirectorySeparator = '/';

namespace {

// The engine's SONAME (libreel.so.1), which an installed runtime provides:
// libreel.so itself is the link that only a development installation adds.
const std::string kEngineSonameSuffix = "." REEL_ENGINE_SOVERSION;

bool NamesEngine(const std::string& name_or_path) { return name_or_path.ends_with(kEngineLibraryFileName); }

LibraryHandle Open(const std::string& name_or_path) { return dlopen(name_or_path.c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace

// The engine by its SONAME first, then by the name it is asked for, in the same
// place: the loader's search for a plain name, the setting's directory for a path.
LibraryHandle LoadLibraryFile(const std::string& name_or_path) {
  if (NamesEngine(name_or_path)) {
    if (LibraryHandle library = Open(name_or_path + kEngineSonameSuffix)) return library;
  }
  return Open(name_or_path);
}

void* FindEntryPoint(LibraryHandle library, const char* name) { return dlsym(library, name); }

}  // namespace platform
