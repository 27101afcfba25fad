/*
 * Maps each handle, a plain number cast to a pointer type, to the shared_ptr of its instance or
 * input. Both kinds draw from one counter that only goes up, so the number of a removed object is
 * not given to a newer one. Lookups copy the shared_ptr under the mutex, which keeps the object
 * alive for its user after another thread removes the handle.
 */
#include "api/handle_registry.h"

#include <string>

#include "api/engine_error.h"

namespace reel {
namespace {

std::uintptr_t Number(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

template <class Object>
const char* KindName();
template <>
const char* KindName<Instance>() {
  return "instance";
}
template <>
const char* KindName<Input>() {
  return "input";
}

// The caller must hold the registry's mutex.
template <class Object, class Entries>
std::shared_ptr<Object> FindIn(const Entries& entries, std::uintptr_t number) {
  const char* kind = KindName<Object>();
  if (number == 0) throw EngineError(REEL_ERROR_HANDLE, std::string("the ") + kind + " handle is null");
  const auto found = entries.find(number);
  if (found == entries.end())
    throw EngineError(REEL_ERROR_HANDLE, std::string(kind) + " " + std::to_string(number) +
                                             " is not live (destroyed, freed or never made)");
  // Null when the entry is of the other kind: if 2 is an input, looking it up as an instance
  // reports that handle 2 is not an instance.
  const auto* object = std::get_if<std::shared_ptr<Object>>(&found->second);
  if (object == nullptr)
    throw EngineError(REEL_ERROR_HANDLE, "handle " + std::to_string(number) + " is not an " + kind);
  return *object;
}

}  // namespace

std::uintptr_t HandleRegistry::AddEntry(Entry entry) {
  std::lock_guard lock(mutex_);
  const std::uintptr_t number = next_number_++;
  entries_.emplace(number, std::move(entry));
  return number;
}

ReelInstance* HandleRegistry::Add(std::shared_ptr<Instance> instance) {
  return reinterpret_cast<ReelInstance*>(AddEntry(std::move(instance)));
}

// The mutex is held while make runs, so make must not call back into the registry. The counter
// moves on only after the insertion, so a make that throws uses up no number.
ReelInput* HandleRegistry::AddInput(const std::function<std::shared_ptr<Input>(std::uintptr_t)>& make) {
  std::lock_guard lock(mutex_);
  const std::uintptr_t number = next_number_;
  entries_.emplace(number, make(number));
  ++next_number_;
  return reinterpret_cast<ReelInput*>(number);
}

std::shared_ptr<Instance> HandleRegistry::Find(ReelInstance* handle) const {
  std::lock_guard lock(mutex_);
  return FindIn<Instance>(entries_, Number(handle));
}

std::shared_ptr<Input> HandleRegistry::Find(ReelInput* handle) const {
  std::lock_guard lock(mutex_);
  return FindIn<Input>(entries_, Number(handle));
}

bool HandleRegistry::Contains(ReelInput* handle) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(Number(handle));
  return found != entries_.end() && std::holds_alternative<std::shared_ptr<Input>>(found->second);
}

template <class Object, class Entries>
static std::shared_ptr<Object> RemoveFrom(Entries& entries, std::uintptr_t number) {
  const auto found = entries.find(number);
  if (found == entries.end()) return nullptr;
  auto* object = std::get_if<std::shared_ptr<Object>>(&found->second);
  if (object == nullptr) return nullptr;
  // Moved out rather than destroyed here, because the mutex is still held: an instance's
  // destructor closes it, which may remove its input handle and lock the same mutex again. The
  // caller drops the object after the lock is gone.
  std::shared_ptr<Object> removed = std::move(*object);
  entries.erase(found);
  return removed;
}

std::shared_ptr<Instance> HandleRegistry::Remove(ReelInstance* handle) {
  std::lock_guard lock(mutex_);
  return RemoveFrom<Instance>(entries_, Number(handle));
}

std::shared_ptr<Input> HandleRegistry::Remove(ReelInput* handle) {
  std::lock_guard lock(mutex_);
  return RemoveFrom<Input>(entries_, Number(handle));
}

// Never destroyed: a host that exits with an instance still live runs the static
// destructors while that instance's threads and other host threads may still call in.
HandleRegistry& Handles() {
  static HandleRegistry* const registry = new HandleRegistry;
  return *registry;
}

}  // namespace reel
