#include "davud/mix/code_pages.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "davud/mix/threads.h"

namespace davud_mix::code_pages {
namespace code_pages_test_detail {

constexpr std::uintptr_t kPage = 4096;

struct Range {
  std::uintptr_t first = 0;
  std::uintptr_t last = 0;
};

// The executable segments of the loaded object that holds `inside`.
std::vector<Range> code_of(std::uintptr_t inside) {
  struct Search {
    std::uintptr_t inside;
    std::vector<Range> ranges;
  } search{inside, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        std::vector<Range> code;
        bool holds = false;
        for (int k = 0; k < info->dlpi_phnum; ++k) {
          const auto& segment = info->dlpi_phdr[k];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
          const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
          code.push_back({start & ~(kPage - 1), (start + segment.p_memsz + kPage - 1) & ~(kPage - 1)});
          holds = holds || (s.inside >= start && s.inside < start + segment.p_memsz);
        }
        if (!holds) return 0;
        s.ranges = code;
        return 1;
      },
      &search);
  return search.ranges;
}

// How many of every `step`-th page of the ranges the process has mapped
// (the present bit of the kernel's page map), and how many were asked.
std::pair<std::size_t, std::size_t> mapped_pages(const std::vector<Range>& ranges, std::uintptr_t step) {
  const int map = open("/proc/self/pagemap", O_RDONLY);
  std::size_t mapped = 0;
  std::size_t asked = 0;
  for (const Range& r : ranges) {
    for (std::uintptr_t at = r.first; at < r.last; at += step * kPage) {
      std::uint64_t entry = 0;
      if (pread(map, &entry, sizeof entry, static_cast<off_t>(at / kPage * sizeof entry)) != sizeof entry) entry = 0;
      ++asked;
      mapped += (entry >> 63) & 1;
    }
  }
  if (map >= 0) close(map);
  return {mapped, asked};
}

// After the call every page of the program's code is mapped: the first
// block running the processors' code for the first time takes no fault for
// it. Before, this test program has mapped only the code it ran so far.
TEST(CodePages, EveryPageOfTheEngineCodeIsMappedAfterwards) {
  const auto ranges = code_of(reinterpret_cast<std::uintptr_t>(&threads::run_strips));
  ASSERT_FALSE(ranges.empty());
  map_engine_code();
  const auto [mapped, asked] = mapped_pages(ranges, 7);
  ASSERT_GT(asked, 100U);  // the test program's code spans many pages
  EXPECT_EQ(mapped, asked);
}

}  // namespace code_pages_test_detail
}  // namespace davud_mix::code_pages
