#pragma once
// The heap a plug-in's own calls take: while a thread runs a guarded call
// (Guardian::enter_process to leave_process) it points at that plug-in's
// count, and the program's allocation entries (its malloc, free and their
// kin, which stand in front of the C library's) add the size of each block
// allocated there and take off the size of each block freed there. The
// count is then the plug-in's net growth inside its own calls, which tells
// which plug-in makes the program's memory grow when several play.
//
// Everything here runs inside malloc and free, on every thread, the audio
// thread's too: no lock, no allocation, no system call; outside a guarded
// call, one read of a thread-local pointer.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace davud_mix::guardian::heap_count {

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

// A block of `bytes` usable bytes was allocated (or freed) on this thread.
inline void allocated(std::size_t bytes) noexcept {
  if (Count* count = in_call) count->fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}
inline void freed(std::size_t bytes) noexcept {
  if (Count* count = in_call) count->fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}
inline bool counting() noexcept { return in_call != nullptr; }

}  // namespace davud_mix::guardian::heap_count
