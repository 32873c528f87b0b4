// The program's own heap entries. Plug-ins of other makers run in this
// process and take their memory through the same malloc and free as the
// program, so these stand in front of the C library's: each hands the call
// on to the C library's own allocator unchanged, and inside a guarded
// plug-in call also counts the block's size for that plug-in (heap_count.h),
// so that memory growing fast is blamed on the plug-in whose calls took it.
// A thread of a plug-in's own whose plug-in took so much that the process
// would run out is held in the entry for good before it takes more.
// The blocks are the C library's in every case, so a block taken through
// one of its entries not listed here (or before the program's code ran) is
// freed here as any other. Each call of the C library's allocator is a held
// section (held_section.h): the allocator holds its arena's lock, which a
// take-back of a stuck plug-in call must not leave held.
//
// They run on every thread, the audio thread's too, and inside the C
// library itself: no lock, no allocation, no system call of their own.
// Only an executable that links davud_plugin_guard_heap_hold holds them
// (the program's); its link exports them, so the libraries it loads call
// them too. Under a sanitizer, which brings its own
// allocator, they are left out.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DAVUD_HEAP_HOOKS_LEFT_OUT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DAVUD_HEAP_HOOKS_LEFT_OUT 1
#endif
#endif

#ifndef DAVUD_HEAP_HOOKS_LEFT_OUT

#include <malloc.h>

#include <cerrno>
#include <cstddef>

#include "davud/plugin_guard/heap_count.h"
#include "davud/plugin_guard/held_section.h"
#include "heap_hold_mark.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}

namespace davud_plugin_guard::heap_hold {

namespace {

namespace heap_count = davud_plugin_guard::heap_count;

// Holds a plug-in's own thread that may take no more.
void hold_if_held_back() noexcept {
  if (heap_count::held_back()) heap_count::hold();
}

void* counted(void* block) noexcept {
  if (block == nullptr || !heap_count::counting()) return block;
  const std::size_t usable = ::malloc_usable_size(block);
  heap_count::allocated(usable);
  heap_count::took(block, usable);
  return block;
}

// Gives a block back to the C library, noting it for the crash note while
// the C library looks at it: a heap fault found then is traced from it.
void release(void* block) noexcept {
  heap_count::releasing = block;
  __libc_free(block);
  heap_count::releasing = nullptr;
}

bool is_power_of_two(std::size_t value) noexcept { return value != 0 && (value & (value - 1)) == 0; }

// Runs one call of the C library's allocator, with what it notes, as a held section.
template <class Entry>
auto held(Entry&& entry) noexcept {
  davud_plugin_guard::held_section::enter();
  auto answer = entry();
  davud_plugin_guard::held_section::leave();
  return answer;
}

}  // namespace

}  // namespace davud_plugin_guard::heap_hold

extern "C" {

// Found by setup::allocator_held: these entries are in the executable.
int davud_plugin_guard_heap_hold_mark() noexcept { return 1; }

void* malloc(std::size_t size) noexcept {
  using namespace davud_plugin_guard::heap_hold;
  hold_if_held_back();
  return held([&] { return counted(__libc_malloc(size)); });
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  using namespace davud_plugin_guard::heap_hold;
  hold_if_held_back();
  return held([&] { return counted(__libc_calloc(count, size)); });
}

void free(void* block) noexcept {
  namespace heap_count = davud_plugin_guard::heap_count;
  (void)davud_plugin_guard::heap_hold::held([&] {
    if (block != nullptr && heap_count::counting()) {
      const std::size_t usable = ::malloc_usable_size(block);
      heap_count::freed(usable);
      heap_count::gave_back(block, usable);
    } else if (heap_count::maybe_listed(block)) {
      // A plug-in's block given back by the program.
      const std::size_t usable = ::malloc_usable_size(block);
      davud_plugin_guard::heap_hold::release(block);
      heap_count::forget(block, usable);
      return 0;
    }
    davud_plugin_guard::heap_hold::release(block);
    return 0;
  });
}

void* realloc(void* block, std::size_t size) noexcept {
  namespace heap_count = davud_plugin_guard::heap_count;
  davud_plugin_guard::heap_hold::hold_if_held_back();
  return davud_plugin_guard::heap_hold::held([&] {
    // Noted for the crash note while the C library looks at it, as free does.
    const auto reallocated = [](void* from, std::size_t bytes) {
      heap_count::releasing = from;
      void* to = __libc_realloc(from, bytes);
      heap_count::releasing = nullptr;
      return to;
    };
    if (!heap_count::counting()) {
      if (!heap_count::maybe_listed(block)) return reallocated(block, size);
      // Moved or given back, it is no longer the block listed; left where
      // it was, it is only no longer traced. One the C library could not
      // move stays.
      const std::size_t usable = ::malloc_usable_size(block);
      void* to = reallocated(block, size);
      if (to != nullptr || size == 0) heap_count::forget(block, usable);
      return to;
    }
    const std::size_t before = block != nullptr ? ::malloc_usable_size(block) : 0;
    void* moved = reallocated(block, size);
    if (moved != nullptr) {
      heap_count::freed(before);
      heap_count::gave_back(block, before);
      const std::size_t usable = ::malloc_usable_size(moved);
      heap_count::allocated(usable);
      heap_count::took(moved, usable);
    } else if (size == 0 && block != nullptr) {
      heap_count::freed(before);  // freed, as realloc to no size does
      heap_count::gave_back(block, before);
    }
    return moved;
  });
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, bytes);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  using namespace davud_plugin_guard::heap_hold;
  hold_if_held_back();
  return held([&] { return counted(__libc_memalign(alignment, size)); });
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  // As the C library's: any power of two, no multiple of it needed.
  if (!davud_plugin_guard::heap_hold::is_power_of_two(alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  using namespace davud_plugin_guard::heap_hold;
  hold_if_held_back();
  return held([&] { return counted(__libc_memalign(alignment, size)); });
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
  if (alignment % sizeof(void*) != 0 || !davud_plugin_guard::heap_hold::is_power_of_two(alignment)) {
    return EINVAL;
  }
  using namespace davud_plugin_guard::heap_hold;
  hold_if_held_back();
  const int saved = errno;
  void* taken = held([&] { return counted(__libc_memalign(alignment, size)); });
  errno = saved;  // posix_memalign answers by its result and leaves errno alone
  if (taken == nullptr) return ENOMEM;
  *block = taken;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  using namespace davud_plugin_guard::heap_hold;
  hold_if_held_back();
  return held([&] { return counted(__libc_valloc(size)); });
}

void* pvalloc(std::size_t size) noexcept {
  using namespace davud_plugin_guard::heap_hold;
  hold_if_held_back();
  return held([&] { return counted(__libc_pvalloc(size)); });
}

}  // extern "C"

#endif
