#include "api/exception_record.h"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "reel.h"

namespace reel {
namespace {

// Messages by the record they were written into. A record raised again before it
// is cleared keeps the earlier texts, which the caller may still hold, up to
// REEL_MAX_KEPT_MESSAGES of them: a record that is never cleared must not keep every
// failure of the process. std::deque keeps each text where it is while others are
// added at the back and dropped from the front.
struct MessageStore {
  std::mutex mutex;
  std::unordered_map<const ReelException*, std::deque<std::string>> by_record;
};

// Never destroyed: a host thread may raise or clear a record while the process exits.
MessageStore& Store() {
  static MessageStore* const store = new MessageStore;
  return *store;
}

}  // namespace

void RaiseException(ReelException* record, int code, const std::string& message) noexcept {
  if (record == nullptr) return;
  MessageStore& store = Store();
  try {
    std::lock_guard lock(store.mutex);
    std::deque<std::string>& texts = store.by_record[record];
    // The same failure again (a call retried in a loop) points at the text it had.
    if (texts.empty() || texts.back() != message) {
      texts.push_back(message);
      if (texts.size() > REEL_MAX_KEPT_MESSAGES) texts.pop_front();
    }
    record->message = texts.back().c_str();
  } catch (...) {
    // Out of memory: the code alone still tells the caller that the call failed.
    record->message = nullptr;
  }
  record->code = code != 0 ? code : REEL_ERROR_INTERNAL;
}

void ClearException(ReelException* record) noexcept {
  if (record == nullptr) return;
  MessageStore& store = Store();
  {
    std::lock_guard lock(store.mutex);
    store.by_record.erase(record);
  }
  record->code = 0;
  record->message = nullptr;
}

}  // namespace reel
