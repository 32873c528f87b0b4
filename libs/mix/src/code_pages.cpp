#include "davud/mix/code_pages.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "davud/mix/threads.h"

namespace davud_mix::code_pages {

namespace {

// Where the engine's code lies: an address inside it, and the executable
// segments of the object found to hold it.
struct Search {
  std::uintptr_t inside = 0;
  std::uintptr_t page = 4096;
  bool found = false;
};

// Maps [first, last) readable: one call where the kernel can populate a
// range (Linux 5.14 on), else a read of every page, which maps it.
void map_range(std::uintptr_t first, std::uintptr_t last, std::uintptr_t page) noexcept {
#if defined(MADV_POPULATE_READ)
  if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_READ) == 0) return;
#endif
  for (std::uintptr_t at = first; at < last; at += page) {
    (void)*reinterpret_cast<const volatile unsigned char*>(at);
  }
}

int visit(dl_phdr_info* info, std::size_t, void* data) {
  auto& search = *static_cast<Search*>(data);
  bool holds = false;
  for (int k = 0; k < info->dlpi_phnum && !holds; ++k) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[k];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    holds = search.inside >= start && search.inside < start + segment.p_memsz;
  }
  if (!holds) return 0;
  for (int k = 0; k < info->dlpi_phnum; ++k) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[k];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    const std::uintptr_t first = start & ~(search.page - 1);
    const std::uintptr_t last = (start + segment.p_memsz + search.page - 1) & ~(search.page - 1);
    map_range(first, last, search.page);
  }
  search.found = true;
  return 1;
}

}  // namespace

void map_engine_code() noexcept {
  Search search;
  search.inside = reinterpret_cast<std::uintptr_t>(&threads::run_strips);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page > 0) search.page = static_cast<std::uintptr_t>(page);
  dl_iterate_phdr(visit, &search);
}

}  // namespace davud_mix::code_pages
