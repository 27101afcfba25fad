#include "playback/engine_thread.h"

#include <atomic>
#include <exception>
#include <new>

#include "api/engine_error.h"

namespace reel {
namespace {

std::atomic<ThreadStartHook> start_hook{nullptr};

}  // namespace

std::string FailureReason(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an unknown failure";
  }
}

void RunContained(const char* thread_name, const std::function<void()>& body,
                  const std::function<void(const std::string& reason)>& on_failure) noexcept {
  try {
    if (ThreadStartHook hook = start_hook.load()) hook(thread_name);
    body();
  } catch (...) {
    try {
      on_failure(FailureReason(std::current_exception()));
    } catch (...) {
      // Not even the report could be made (out of memory): on_failure's caller
      // still ends the playback with the reason it can afford.
      try {
        on_failure(std::string());
      } catch (...) {
      }
    }
  }
}

void SetThreadStartHookForTesting(ThreadStartHook hook) { start_hook.store(hook); }

}  // namespace reel
