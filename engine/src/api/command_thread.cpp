#include "api/command_thread.h"

namespace reel {
namespace {

// Spins until 'ready' holds or 'spin' has passed; true when it held.
template <class Ready>
bool SpinFor(std::chrono::microseconds spin, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + spin;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

void CommandThread::Answer::Give() {
  std::lock_guard lock(mutex);
  given.store(true, std::memory_order_release);
  done.notify_all();
}

void CommandThread::Answer::Await() {
  if (SpinFor(kSpin, [&] { return given.load(std::memory_order_acquire); })) {
    // The giver may still be inside Give: its lock must be let go before this ends.
    std::lock_guard lock(mutex);
    return;
  }
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return given.load(std::memory_order_acquire); });
}

CommandThread::CommandThread() : thread_([this] { Run(); }) {}

CommandThread::~CommandThread() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    posted_.notify_all();
  }
  thread_.join();
}

void CommandThread::Post(std::function<void()> command) {
  std::lock_guard lock(mutex_);
  commands_.push_back(std::move(command));
  queued_.store(commands_.size(), std::memory_order_release);
  posted_.notify_all();
}

// A command catches what its work throws and hands it to its caller, never here.
void CommandThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (commands_.empty() && !ending_) {
      lock.unlock();
      SpinFor(kSpin, [&] { return queued_.load(std::memory_order_acquire) > 0; });
      lock.lock();
    }
    posted_.wait(lock, [&] { return ending_ || !commands_.empty(); });
    if (commands_.empty()) return;
    std::function<void()> command = std::move(commands_.front());
    commands_.pop_front();
    queued_.store(commands_.size(), std::memory_order_release);
    lock.unlock();
    command();
    command = nullptr;
    lock.lock();
  }
}

}  // namespace reel
