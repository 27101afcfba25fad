#include "exception_record.h"

#include <list>
#include <mutex>
#include <unordered_map>

#include "reel.h"

namespace reel {
namespace {

// Messages by the record they were written into. A record raised twice before it
// is cleared keeps both texts: the caller may still hold the first one. std::list
// keeps each text where it is while others are added.
struct MessageStore {
  std::mutex mutex;
  std::unordered_map<const ReelException*, std::list<std::string>> by_record;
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
    std::list<std::string>& texts = store.by_record[record];
    texts.push_back(message);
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
