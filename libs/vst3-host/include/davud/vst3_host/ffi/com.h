#pragma once
// Reference counting shared by the host-side VST3 objects.

#include <atomic>

#include "pluginterfaces/base/funknown.h"

namespace davud_vst3_host::ffi {

// The count of one host object; created with one reference held.
class RefCount {
 public:
  Steinberg::uint32 add() { return ++count_; }
  // The count after the release; 0 means the object must be freed.
  Steinberg::uint32 drop() { return --count_; }

 private:
  std::atomic<Steinberg::uint32> count_{1};
};

// Owns one reference to a COM object; nothing when empty.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds.
  static ComRef adopt(T* object) {
    ComRef ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own.
  static ComRef share(T* object) {
    if (object != nullptr) object->addRef();
    return adopt(object);
  }
  ComRef(const ComRef& other) : object_(other.object_) {
    if (object_ != nullptr) object_->addRef();
  }
  ComRef(ComRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    if (object_ != nullptr) {
      T* old = object_;
      object_ = nullptr;
      old->release();
    }
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // The object's answer to an interface, as a new reference; empty when it has none.
  template <class I>
  ComRef<I> query() const {
    if (object_ == nullptr) return {};
    I* out = nullptr;
    if (object_->queryInterface(I::iid, reinterpret_cast<void**>(&out)) != Steinberg::kResultOk || out == nullptr) {
      return {};
    }
    return ComRef<I>::adopt(out);
  }

 private:
  T* object_ = nullptr;
};

}  // namespace davud_vst3_host::ffi
