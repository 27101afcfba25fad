// A thread that carries out the work handed to it, one piece at a time in the
// order it came. An instance has two: the one that owns its state (its playlist and
// its session), to which the entry points hand their work and wait for the answer,
// which never blocks on an output, a window, a picture, a sound or a thread's end,
// so every call it carries out is short and waits only for the calls queued before
// it; and the one that joins the threads of the sessions that ended, for which no
// one waits.
//
// A call is a hand-over to another thread and back, which costs two wake-ups; under
// Wine each costs far more than natively. Both sides therefore look for a short
// while (kSpin) before they sleep: a host that calls in a loop pays little.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace reel {

class CommandThread {
 public:
  CommandThread();
  ~CommandThread();  // carries out what is queued, then ends
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // Runs work on the thread and returns its result (or throws what it threw). On
  // the thread itself, work runs at once.
  template <class Work>
  auto Call(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if (std::this_thread::get_id() == thread_.get_id()) return work();
    Answer answer;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    Post([&] {
      try {
        if constexpr (std::is_void_v<Result>) {
          work();
        } else {
          result.emplace(work());
        }
      } catch (...) {
        answer.failure = std::current_exception();
      }
      answer.Give();
    });
    answer.Await();
    if (answer.failure) std::rethrow_exception(answer.failure);
    if constexpr (!std::is_void_v<Result>) return std::move(*result);
  }

  // Runs command on the thread, after what came before it; the caller does not
  // wait. The command must not throw.
  void Post(std::function<void()> command);

 private:
  static constexpr std::chrono::microseconds kSpin{50};

  // Where a call waits for its command to have run.
  struct Answer {
    std::exception_ptr failure;
    std::atomic<bool> given{false};
    std::mutex mutex;  // guards nothing but the wake-up; takes no other lock
    std::condition_variable done;
    void Give();
    void Await();
  };

  void Run();

  std::mutex mutex_;  // guards the fields below; takes no other lock
  std::condition_variable posted_;
  std::deque<std::function<void()>> commands_;
  bool ending_ = false;
  std::atomic<std::size_t> queued_{0};  // commands_.size(), for looking without the lock
  std::thread thread_;  // last: starts once the fields above exist
};

}  // namespace reel
