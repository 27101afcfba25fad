// The body of every thread the engine starts. Nothing thrown there may reach the
// thread's edge (std::terminate would end the host): a failure is caught, put in
// words and handed to the session, which ends that playback and lets the next call
// on the instance report it.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace reel {

// Runs body on the calling thread; on any exception calls on_failure with a
// reason ("out of memory", an EngineError's message, ...). Never throws.
void RunContained(const char* thread_name, const std::function<void()>& body,
                  const std::function<void(const std::string& reason)>& on_failure) noexcept;

// What a failure on an engine thread is reported as.
std::string FailureReason(const std::exception_ptr& failure);

// A test seam: when set, every engine thread calls it with its name before its
// work starts, so a test can make one throw. Set it while no session plays.
using ThreadStartHook = void (*)(const char* thread_name);
void SetThreadStartHookForTesting(ThreadStartHook hook);

}  // namespace reel
