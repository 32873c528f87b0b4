#pragma once
// Per-id memory of the kit's widgets: typed values that outlive a frame,
// kept while the program runs and never saved. Each access takes the lock
// for that one access only.

#include <any>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <typeindex>
#include <utility>

namespace davud_kit::ui {

// The kit's widget ids are 64-bit, wider than ImGui's 32-bit ones: the kit
// compares, keys its memory and records its widgets by the whole id, and
// hands ImGui a 32-bit id of its own for each (Context::imgui_id).
using Id = std::uint64_t;

class Memory {
public:
  template <class T>
  std::optional<T> get(Id id) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find({id, typeid(T)});
    if (it == values_.end()) return std::nullopt;
    return std::any_cast<const T&>(it->second);
  }
  template <class T>
  void insert(Id id, T value) {
    std::lock_guard lock(mutex_);
    values_[{id, typeid(T)}] = std::move(value);
  }
  template <class T>
  void remove(Id id) {
    std::lock_guard lock(mutex_);
    values_.erase({id, typeid(T)});
  }
  template <class T>
  std::optional<T> take(Id id) {
    std::lock_guard lock(mutex_);
    auto it = values_.find({id, typeid(T)});
    if (it == values_.end()) return std::nullopt;
    std::optional<T> out(std::any_cast<T&&>(std::move(it->second)));
    values_.erase(it);
    return out;
  }
  // Reads, changes and stores one value under a single hold of the lock.
  template <class T, class F>
  auto update(Id id, F&& change) {
    std::lock_guard lock(mutex_);
    auto it = values_.find({id, typeid(T)});
    std::optional<T> current;
    if (it != values_.end()) current = std::any_cast<const T&>(it->second);
    auto [next, result] = change(current);
    values_[{id, typeid(T)}] = std::move(next);
    return result;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return values_.size();
  }

private:
  mutable std::mutex mutex_;
  std::map<std::pair<Id, std::type_index>, std::any> values_;
};

}  // namespace davud_kit::ui
