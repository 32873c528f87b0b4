/*
 * Replaces the global new and delete operators so that they all pass through one allocating and
 * one freeing function. Those two add to per-thread totals while the thread's flag is set. An
 * AllocationCounter sets the flag for its lifetime and reports how far the totals have moved since
 * it was made; the totals themselves are never reset.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace alloc_counter_detail {

thread_local bool g_armed = false;
thread_local std::size_t g_allocations = 0;
thread_local std::size_t g_frees = 0;

// Returns null on failure and leaves it to the calling operator to throw or pass the null on. The
// forms without an alignment give 0, which selects malloc.
void* counted_alloc(std::size_t size, std::size_t alignment) {
  if (g_armed) ++g_allocations;
  // malloc may answer a size of 0 with null, which the throwing operators would take for exhausted
  // memory.
  if (size == 0) size = 1;
  void* p = nullptr;
  if (alignment > alignof(std::max_align_t)) {
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment
    // 64 become 163 / 64 * 64 = 128.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    p = std::aligned_alloc(alignment, rounded);
  } else {
    p = std::malloc(size);
  }
  return p;
}

void counted_free(void* p) {
  if (p == nullptr) return;
  if (g_armed) ++g_frees;
  // free takes memory from malloc and aligned_alloc alike, so the delete forms can ignore size and
  // alignment.
  std::free(p);
}

}  // namespace alloc_counter_detail
using namespace alloc_counter_detail;

namespace davud_testing {

AllocationCounter::AllocationCounter() : allocations_at_start_(g_allocations), frees_at_start_(g_frees) { g_armed = true; }
AllocationCounter::~AllocationCounter() { g_armed = false; }
std::size_t AllocationCounter::allocations() const { return g_allocations - allocations_at_start_; }
std::size_t AllocationCounter::frees() const { return g_frees - frees_at_start_; }

}  // namespace davud_testing

void* operator new(std::size_t size) {
  if (void* p = counted_alloc(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted_alloc(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = counted_alloc(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = counted_alloc(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size, 0); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }
