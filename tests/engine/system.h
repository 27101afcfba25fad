// What the engine's tests meet differently on each system. One implementation per
// system (system_<system>.cpp).
#pragma once

namespace engine_test {

// Sets a variable of this process's environment, where SDL reads it.
void SetEnvironment(const char* name, const char* value);

// The system's text for opening a directory as a file.
extern const char* const kDirectoryOpenReason;

}  // namespace engine_test
