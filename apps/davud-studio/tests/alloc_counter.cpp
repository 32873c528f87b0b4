/*
 * Replaces the global new and delete with malloc and free and adds one to a thread-local count at
 * each new. Deletes are not counted, so the number tells of requests made, not of memory held.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace davud_studio::testing {

std::size_t& counter_slot() {
  thread_local std::size_t counted = 0;
  return counted;
}

std::size_t allocations_on_this_thread() { return counter_slot(); }

}  // namespace davud_studio::testing

namespace {

void* counted_alloc(std::size_t size) {
  ++davud_studio::testing::counter_slot();
  // malloc may answer null for zero bytes, which would be thrown as bad_alloc below.
  if (size == 0) size = 1;
  if (void* p = std::malloc(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
