#pragma once
// A hint for the large buffers that hold a whole session text: backed by huge
// pages where the system offers them on request, so that filling 200 MB costs
// a few hundred page faults rather than fifty thousand. Only a hint: without
// it (or where it is refused) the buffer works the same, just slower to fill.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace davud_engine::io::huge_pages {

// Buffers smaller than this are left alone.
inline constexpr std::size_t kWorthIt = std::size_t{8} << 20;

inline void advise(char* data, std::size_t size) {
  if (data == nullptr || size < kWorthIt) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace davud_engine::io::huge_pages
