#pragma once
// Keeps the pages the read-ahead made resident locked in memory, so that
// the kernel cannot take them back before the audio thread reads them, and
// lets each go once it falls out of the window. Locks are taken within what
// the machine allows (RLIMIT_MEMLOCK, unless the process may pass it): a
// stretch the limit leaves no room for, or every stretch where the limit is
// 0, is only made resident, as without locks. Used by the read-ahead thread
// alone; the audio thread never calls into it.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace davud_model::source {
class SourceAudio;
}

namespace davud_playback::read_ahead {

// Whole pages [from, to) of the address space.
struct PageRange {
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
  friend bool operator==(const PageRange&, const PageRange&) = default;
};
// Sorted, neither overlapping nor touching.
using PageRanges = std::vector<PageRange>;

// `ranges` (in any order, overlapping or not) as sorted disjoint ranges.
PageRanges joined(PageRanges ranges);
// The pages of `ranges` that are not in `minus` (both sorted and disjoint).
PageRanges without(const PageRanges& ranges, const PageRanges& minus);

using SharedAudio = std::shared_ptr<const davud_model::source::SourceAudio>;

class PageLocks {
 public:
  PageLocks() = default;
  ~PageLocks();
  PageLocks(const PageLocks&) = delete;
  PageLocks& operator=(const PageLocks&) = delete;

  // Makes `wanted` what is locked, as far as the limit allows: pages no
  // longer wanted are unlocked, new ones locked. A source is held while any
  // of its pages are locked, so that its mapping outlives its locks.
  void keep(const std::map<SharedAudio, PageRanges>& wanted);

  // The bytes locked now, and whether the machine allows no locking at all.
  std::uint64_t locked_bytes() const;
  bool refused() const { return refused_; }

 private:
  // Locks each of `ranges` it can, adding those it locked to `locked`.
  void lock(const PageRanges& ranges, PageRanges& locked);
  std::map<SharedAudio, PageRanges> locked_;
  bool refused_ = false;
  bool told_ = false;  // a lock past the limit was noted in the log
};

}  // namespace davud_playback::read_ahead
