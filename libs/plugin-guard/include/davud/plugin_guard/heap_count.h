#pragma once
// The heap a plug-in's own calls take: while a thread runs a guarded call
// (Guardian::enter_process to leave_process) it points at that plug-in's
// count, and the program's allocation entries (its malloc, free and their
// kin, which stand in front of the C library's) add the size of each block
// allocated there and take off the size of each block freed there. The
// count is then the plug-in's net growth inside its own calls, which tells
// which plug-in makes the program's memory grow when several play.
//
// A thread a plug-in's code starts inside one of its calls is the plug-in's
// own: it counts for the plug-in for as long as it runs (the program's
// thread start sets it up so).
//
// The hang watch gives each count a ceiling from the memory the process has
// left (memory_room.h); an allocation that takes a count past it notes the
// plug-in as making the memory run out (Misdeed::Memory): its instances are
// bypassed from the next call on, and a thread of its own that allocates
// again is held there for good, so that what it takes no longer grows.
//
// Everything here runs inside malloc and free, on every thread, the audio
// thread's too: no lock, no allocation, no system call; outside a guarded
// call, one read of a thread-local pointer.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace davud_plugin_guard::heap_count {

using Count = std::atomic<std::int64_t>;

// The counts by plug-in name: name n of the process's Guardian counts in
// counts[n - 1]. One table for the process, as the entries that write it
// are: a thread left stuck in a call that still allocates never writes
// into a Guardian that is gone.
inline constexpr std::size_t kCounts = 256;
extern Count counts[kCounts];

// The count of the plug-in whose guarded call the calling thread runs; none
// outside one. Initial-exec: it lives in the program's own thread storage,
// so reading it never allocates (which a malloc must not do).
extern constinit thread_local Count* in_call __attribute__((tls_model("initial-exec")));

// The blocks a plug-in's calls took, by where the C library's next block
// after each begins, with the plug-in's count (a table of its own; the
// oldest give way when it is full). A heap fault the C library finds outside
// any call (a damaged header as a block is given back) is traced to the
// plug-in whose block ends where the damaged one begins: it wrote past its
// end into the next one's header. Given back inside a plug-in's call, a
// block leaves the table (outside one, see forget).
void took(void* block, std::size_t usable) noexcept;
void gave_back(void* block, std::size_t usable) noexcept;
// The count (by its place) of the plug-in whose listed block ends where
// `block` begins; kCounts none. Reads the table only: safe in a signal handler.
std::size_t owner_below(const void* block) noexcept;
// The count of the plug-in whose listed block begins at `block`: one whose
// own header it damaged, writing before its start, which the C library finds
// as it gives back that block or the one before it. kCounts none; as safe.
std::size_t owner_at(const void* block) noexcept;
// A block of `usable` bytes given back outside any call (by the program's
// free and realloc, once the C library has looked at it: a fault found
// meanwhile is traced from it still): it leaves both tables, so that every
// block listed is live (each_listed_start). Asked first whether the block
// may be listed at all: one load, false for a block on a page no listed
// block began on.
bool maybe_listed(const void* block) noexcept;
void forget(const void* block, std::size_t usable) noexcept;
// Calls `visit(block, owner, context)` for every listed block start with the
// count place of its plug-in, until one answers true. Reads the table only:
// safe in a signal handler (the crash note looks at each block's headers).
using ListedVisit = bool (*)(const void* block, std::size_t owner, void* context) noexcept;
void each_listed_start(ListedVisit visit, void* context) noexcept;
// The block the calling thread is giving back to the C library (free,
// realloc), for the crash note; null outside. Initial-exec, as in_call.
extern constinit thread_local const void* releasing __attribute__((tls_model("initial-exec")));

// Whether the calling thread is a plug-in's own (see above). Initial-exec, as in_call.
extern constinit thread_local bool own_thread __attribute__((tls_model("initial-exec")));

// Per count: the most it may reach before its plug-in is noted (0 while the
// watch sets none), and whether it went past it.
extern std::atomic<std::int64_t> ceilings[kCounts];
extern std::atomic<bool> over[kCounts];

// Notes that count `index` went past its ceiling: its plug-in's misdeed.
void went_over(std::size_t index) noexcept;
// Holds the calling thread for good (it never returns).
[[noreturn]] void hold() noexcept;

inline std::size_t index_of(const Count* count) noexcept {
  return count >= counts && count < counts + kCounts ? static_cast<std::size_t>(count - counts) : kCounts;
}

// A block of `bytes` usable bytes was allocated (or freed) on this thread.
inline void allocated(std::size_t bytes) noexcept {
  Count* count = in_call;
  if (count == nullptr) return;
  const std::int64_t now = count->fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed) +
                           static_cast<std::int64_t>(bytes);
  const std::size_t index = index_of(count);
  if (index == kCounts) return;
  const std::int64_t ceiling = ceilings[index].load(std::memory_order_relaxed);
  if (ceiling == 0 || now <= ceiling) return;
  if (!over[index].exchange(true, std::memory_order_relaxed)) went_over(index);
}
inline void freed(std::size_t bytes) noexcept {
  if (Count* count = in_call) count->fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}
inline bool counting() noexcept { return in_call != nullptr; }
// Whether the calling thread is a plug-in's own whose plug-in went past its
// ceiling: the allocation entries hold it before they allocate.
inline bool held_back() noexcept {
  const Count* count = in_call;
  if (count == nullptr || !own_thread) return false;
  const std::size_t index = index_of(count);
  return index != kCounts && over[index].load(std::memory_order_relaxed);
}

}  // namespace davud_plugin_guard::heap_count
