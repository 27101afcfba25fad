// What the engine's tests meet differently on each system. One implementation per
// system (system_<system>.cpp).
#pragma once

#include <cstddef>
#include <optional>

namespace engine_test {

// Sets a variable of this process's environment, where SDL reads it.
void SetEnvironment(const char* name, const char* value);

// Whether the system's file system holds FIFOs. Windows has none (its named pipes
// live apart from files); a Unix FIFO seen through Wine is no FIFO to a Windows
// program, just a file that reads as nothing playable.
extern const bool kFifosInFileSystem;

// Opens the FIFO for writing and closes it again, so that a reader blocked in
// opening it goes on and meets its end. Does nothing where there are no FIFOs.
void ReleaseFifoReader(const char* path);

// The most memory this process has held at once so far, in bytes.
std::size_t PeakMemoryBytes();

// Whether the engine's FFmpeg decodes AV1. Debian's does, through an external
// library (dav1d); the Windows engine's holds none, and FFmpeg's own AV1 decoder
// only drives hardware decoders.
extern const bool kEngineDecodesAv1;

// This process's id, for files that two test processes must not share.
unsigned long ProcessId();

// How often this process has forked since it started (by fork(), which copies it
// with its locks as other threads held them); nullopt where processes do not fork.
std::optional<int> ForksSoFar();

}  // namespace engine_test
