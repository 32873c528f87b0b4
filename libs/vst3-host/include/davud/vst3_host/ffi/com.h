#pragma once
// Reference counting shared by the host-side VST3 objects.

#include <atomic>
#include <type_traits>

#include "davud/plugin_guard/caught_throws.h"
#include "davud/vst3_host/ffi/foreign.h"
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

// Owns one reference to a COM object; nothing when empty. An object known
// only by its interface is the plug-in's: its reference calls (addRef,
// release, queryInterface) are foreign calls, skipped once a call of the
// same watched call was taken back. The host's own objects (final classes)
// are counted directly.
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
    if (object != nullptr) add_ref(object);
    return adopt(object);
  }
  ComRef(const ComRef& other) : object_(other.object_) {
    if (object_ != nullptr) add_ref(object_);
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
      if constexpr (kForeign) {
        // The last release runs the plug-in's destructor, which may throw;
        // this runs in destructors too, where a throw would end the program.
        try {
          (void)foreign::call(Steinberg::uint32{0}, [old] { return old->release(); });
        } catch (...) {
          davud_plugin_guard::caught_throws::note();
        }
      } else {
        old->release();
      }
    }
  }
  // Lets go of the reference without releasing it: for an object of a
  // plug-in that was given up, whose code is never called again.
  void leave() noexcept { object_ = nullptr; }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // The object's answer to an interface, as a new reference; empty when it has none.
  template <class I>
  ComRef<I> query() const {
    if (object_ == nullptr) return {};
    I* out = nullptr;
    void** const slot = reinterpret_cast<void**>(&out);
    T* const object = object_;
    const Steinberg::tresult answer = foreign::call(Steinberg::tresult{Steinberg::kNoInterface},
                                                    [object, slot] { return object->queryInterface(I::iid, slot); });
    if (answer != Steinberg::kResultOk || out == nullptr) return {};
    return ComRef<I>::adopt(out);
  }

 private:
  static constexpr bool kForeign = std::is_abstract_v<T>;
  static void add_ref(T* object) {
    if constexpr (kForeign) {
      (void)foreign::call(Steinberg::uint32{0}, [object] { return object->addRef(); });
    } else {
      object->addRef();
    }
  }

  T* object_ = nullptr;
};

}  // namespace davud_vst3_host::ffi
