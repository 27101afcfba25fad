// The live instances and inputs, by the numbers handed out as their handles. Every
// handle the caller gives back is checked here before it is used, so a null, stale
// or wrong-kind handle is an error, never a dangling pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include "reel_api.h"

namespace reel {

class Instance;
class Input;

class HandleRegistry {
 public:
  ReelInstance* Add(std::shared_ptr<Instance> instance);
  // The input is made with the number that becomes its handle, so its messages can name it.
  ReelInput* AddInput(const std::function<std::shared_ptr<Input>(std::uintptr_t number)>& make);

  // The live object, or EngineError(REEL_ERROR_HANDLE) naming the handle.
  std::shared_ptr<Instance> Find(ReelInstance* handle) const;
  std::shared_ptr<Input> Find(ReelInput* handle) const;
  bool Contains(ReelInput* handle) const;

  // Takes the object out; null when the handle is not live (or of the other kind).
  std::shared_ptr<Instance> Remove(ReelInstance* handle);
  std::shared_ptr<Input> Remove(ReelInput* handle);

 private:
  using Entry = std::variant<std::shared_ptr<Instance>, std::shared_ptr<Input>>;
  std::uintptr_t AddEntry(Entry entry);

  mutable std::mutex mutex_;
  std::map<std::uintptr_t, Entry> entries_;
  std::uintptr_t next_number_ = 1;  // 0 is the null handle
};

// The process's registry: handles are valid across instances and threads.
HandleRegistry& Handles();

}  // namespace reel
