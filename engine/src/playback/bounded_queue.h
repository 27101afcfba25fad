// A queue between two of a session's threads. The producer blocks while it is
// full, the consumer while it is empty; Finish lets the consumer drain what is left,
// Abort releases both sides at once (the session is stopping). A seek flushes it
// with a new serial: what it holds goes, and a producer's item or end of an older
// serial is dropped, so neither outlives the seek. An item the consumer takes with
// TakeHeld goes on filling its place until the consumer lets it go, so that the
// capacity bounds everything produced and not yet done with, the consumer's own
// among it (a picture waiting for its time is as big as one in the queue).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace reel {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  // An item taken by TakeHeld: it keeps its place in the queue until it is destroyed
  // or assigned over (moved into another Held, the place goes with it; the item moved
  // out into a plain T leaves it held). The queue must outlive it.
  class Held : public T {
   public:
    Held(Held&& other) noexcept : T(std::move(other)), queue_(std::exchange(other.queue_, nullptr)) {}
    Held& operator=(Held&& other) noexcept {
      if (this != &other) {
        LetGo();
        T::operator=(std::move(other));
        queue_ = std::exchange(other.queue_, nullptr);
      }
      return *this;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { LetGo(); }

   private:
    friend class BoundedQueue;
    Held(T item, BoundedQueue* queue) : T(std::move(item)), queue_(queue) {}
    void LetGo() {
      if (queue_ != nullptr) std::exchange(queue_, nullptr)->Release();
    }
    BoundedQueue* queue_;
  };

  // False when the queue was aborted (the item is dropped) or already finished. An
  // item of another serial than the queue's is dropped.
  bool Push(T item, std::uint64_t serial = 0) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return aborted_ || serial != serial_ || items_.size() + held_ < capacity_; });
    if (serial != serial_) return !aborted_;
    if (aborted_ || finished_) return false;
    items_.push_back(std::move(item));
    not_empty_.notify_one();
    return true;
  }

  // Blocks until an item comes; nullopt once finished and drained, or aborted.
  std::optional<T> Pop() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return aborted_ || finished_ || !items_.empty(); });
    return TakeLocked();
  }

  // Never blocks: nullopt when there is nothing to take now.
  std::optional<T> TryPop() {
    std::lock_guard lock(mutex_);
    return TakeLocked();
  }

  // As TryPop, but the item goes on taking its place until the Held is gone.
  std::optional<Held> TakeHeld() {
    static_assert(std::is_class_v<T>, "a Held item derives from the item's type");
    std::lock_guard lock(mutex_);
    std::optional<T> item = TakeLocked();
    if (!item) return std::nullopt;
    ++held_;
    return std::optional<Held>(Held(std::move(*item), this));
  }

  // True once Pop can never return an item again.
  bool Drained() const {
    std::lock_guard lock(mutex_);
    return aborted_ || (finished_ && items_.empty());
  }

  // The places a producer may fill now without waiting.
  std::size_t Room() const {
    std::lock_guard lock(mutex_);
    const std::size_t taken = items_.size() + held_;
    return taken < capacity_ ? capacity_ - taken : 0;
  }

  bool Empty() const {
    std::lock_guard lock(mutex_);
    return items_.empty();
  }

  void Finish(std::uint64_t serial = 0) {
    std::lock_guard lock(mutex_);
    if (serial != serial_) return;
    finished_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
  }

  // Drops what is held; from now on the queue takes items of 'serial' only.
  void Flush(std::uint64_t serial) {
    std::lock_guard lock(mutex_);
    serial_ = serial;
    finished_ = false;
    items_.clear();
    not_full_.notify_all();
  }

  void Abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    items_.clear();
    not_empty_.notify_all();
    not_full_.notify_all();
  }

 private:
  void Release() {
    std::lock_guard lock(mutex_);
    if (held_ > 0) --held_;
    not_full_.notify_one();
  }

  std::optional<T> TakeLocked() {
    if (aborted_ || items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    not_full_.notify_one();
    return item;
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;  // guards all below, and takes no other lock
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<T> items_;
  std::size_t held_ = 0;  // items taken by TakeHeld and not let go yet
  bool finished_ = false;
  bool aborted_ = false;
  std::uint64_t serial_ = 0;
};

}  // namespace reel
