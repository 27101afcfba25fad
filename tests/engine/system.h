// What the engine's tests meet differently on each system. One implementation per
// system (system_<system>.cpp).
#pragma once

namespace engine_test {

// Sets a variable of this process's environment, where SDL reads it.
void SetEnvironment(const char* name, const char* value);

// Whether the system's file system holds FIFOs. Windows has none (its named pipes
// live apart from files); a Unix FIFO seen through Wine is no FIFO to a Windows
// program, just a file that reads as nothing playable.
extern const bool kFifosInFileSystem;

// This process's id, for files that two test processes must not share.
unsigned long ProcessId();

}  // namespace engine_test
