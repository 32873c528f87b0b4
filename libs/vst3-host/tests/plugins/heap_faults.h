#pragma once
// A heap fault of the test plug-ins of both formats that the C library finds
// only later, outside the plug-in: a block of its own written past its end
// into the header of the block after it, which it gave back first, so that
// the next block of that size the process takes there is damaged and giving
// that one back ends the process ("double free or corruption"). Once per
// process.

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace heap_faults {

inline void damage_the_next_block() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  // Two blocks one after the other, as fresh ones from the top of the heap
  // are; the ones handed out of the C library's caches first are kept.
  for (int tries = 0; tries < 256; ++tries) {
    char* kept = static_cast<char*>(std::malloc(64));
    char* next = static_cast<char*>(std::malloc(64));
    if (kept == nullptr || next == nullptr) return;
    const std::size_t usable = ::malloc_usable_size(kept);
    if (next != kept + usable + sizeof(std::size_t)) continue;
    std::free(next);
    // The next block's size: far beyond the heap's end.
    const std::uint64_t size = 0x7FFFFFF0ULL | 1ULL;
    std::memcpy(kept + usable, &size, sizeof size);
    return;
  }
}

}  // namespace heap_faults
