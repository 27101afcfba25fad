/*
 * Hands events from the threads that post them to a waiting host under one mutex; closing the
 * queue is final, and a wait on it returns nothing.
 */
#include "api/events.h"

namespace reel {

void EventQueue::Post(Event event) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  // Dropping the oldest event at the limit means a poster never waits for a slow host.
  if (events_.size() >= kMaxEvents) events_.pop_front();
  events_.push_back(std::move(event));
  posted_.notify_all();
}

std::optional<Event> EventQueue::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  posted_.wait_for(lock, timeout, [&] { return closed_ || !events_.empty(); });
  if (events_.empty()) return std::nullopt;
  Event event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  events_.clear();
  posted_.notify_all();
}

const char* EventQueue::Hold(std::string message) {
  std::lock_guard lock(mutex_);
  held_ = std::move(message);
  return held_.c_str();
}

}  // namespace reel
