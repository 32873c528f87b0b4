#pragma once
// A heap fault of the test plug-ins of both formats that the C library finds
// only later, outside the plug-in: a block of its own written past its end
// into the header of the block after it, which it gave back first, so that
// the next block of that size the process takes there is damaged and giving
// that one back ends the process ("double free or corruption"); or 64 bytes
// written before the start of a block it keeps, into the block before it
// (its own, given back first) and its own header, so that giving the one
// before back for good ends the process. Once per process. Either damage
// may be met in a later call of the plug-in (take_and_give_back_a_small_block).
// Or 64 KB written past a block it keeps (overrun_far_past_a_kept_block).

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

inline void damage_before_a_kept_block() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  // The calling thread's cache of small blocks emptied first (the blocks
  // kept), so that the block given back below waits in it: the C library
  // looks at the block after it only as it gives it back for good (when the
  // thread ends), not inside this call.
  static void* volatile drained[16];
  for (auto& block : drained) block = std::malloc(64);
  for (int tries = 0; tries < 256; ++tries) {
    char* before = static_cast<char*>(std::malloc(64));
    char* kept = static_cast<char*>(std::malloc(64));
    if (before == nullptr || kept == nullptr) return;
    if (kept != before + ::malloc_usable_size(before) + sizeof(std::size_t)) continue;
    // Through a plain address: the compiler drops a write it can see lies outside the block.
    auto* at = reinterpret_cast<volatile char*>(reinterpret_cast<std::uintptr_t>(kept) - 64);
    for (int i = 0; i < 64; ++i) at[i] = 0x41;
    std::free(before);
    return;
  }
}

// 64 KB written past the end of a block of its own that it keeps, over
// whatever lies after it (blocks of others and the C library's headers of
// them), as a plug-in that takes its buffer's size for another's does: the
// process meets the damage wherever it next reads there, or the write runs
// past the heap's end at once. Once per process.
inline void overrun_far_past_a_kept_block() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  static char* volatile kept = nullptr;
  kept = static_cast<char*>(std::malloc(64));
  if (kept == nullptr) return;
  // Through a plain address: the compiler drops a write it can see lies outside the block.
  auto* at = reinterpret_cast<volatile char*>(reinterpret_cast<std::uintptr_t>(kept) + ::malloc_usable_size(kept));
  for (std::size_t i = 0; i < 64 * 1024; ++i) at[i] = 0x41;
}

// A block of the size damaged above taken and given back, as a later call
// of the plug-in does: the damaged block is met inside the call.
inline void take_and_give_back_a_small_block() {
  void* volatile block = std::malloc(64);
  std::free(block);
}

}  // namespace heap_faults
