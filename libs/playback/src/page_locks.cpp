/*
 * Locks ranges of pages into memory for each piece of audio and unlocks them when they are no
 * longer wanted. keep() is given the whole wanted set and changes only the difference: it works
 * that out with without(), locks through lock() and merges the result with joined(). locked_ holds
 * the ranges mlock accepted, and the destructor and locked_bytes() go by it.
 */
#include "davud/playback/page_locks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "log.h"

namespace davud_playback::read_ahead {

namespace {

void* address(std::uintptr_t at) { return reinterpret_cast<void*>(at); }  // NOLINT(performance-no-int-to-ptr)

void unlock(const PageRanges& ranges) {
  for (const PageRange& range : ranges) ::munlock(address(range.from), range.to - range.from);
}

}  // namespace

// Ranges are half-open, so touching ones merge too: [0, 4096) and [4096, 8192) become [0, 8192).
// Empty or reversed ones are dropped.
PageRanges joined(PageRanges ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const PageRange& a, const PageRange& b) { return a.from < b.from; });
  PageRanges out;
  for (const PageRange& range : ranges) {
    if (range.from >= range.to) continue;
    if (!out.empty() && range.from <= out.back().to) {
      out.back().to = std::max(out.back().to, range.to);
    } else {
      out.push_back(range);
    }
  }
  return out;
}

// Both lists must be sorted and free of overlaps, as joined() leaves them, since cut only moves
// forward. Taking [10, 20) from [0, 30) pushes [0, 10), moves rest.from to 20 and then pushes [20,
// 30).
PageRanges without(const PageRanges& ranges, const PageRanges& minus) {
  PageRanges out;
  auto cut = minus.begin();
  for (PageRange rest : ranges) {
    while (cut != minus.end() && cut->to <= rest.from) ++cut;
    for (auto next = cut; next != minus.end() && next->from < rest.to; ++next) {
      if (next->from > rest.from) out.push_back({rest.from, next->from});
      rest.from = std::max(rest.from, next->to);
    }
    if (rest.from < rest.to) out.push_back(rest);
  }
  return out;
}

PageLocks::~PageLocks() {
  for (const auto& [audio, ranges] : locked_) unlock(ranges);
}

void PageLocks::lock(const PageRanges& ranges, PageRanges& locked) {
  for (const PageRange& range : ranges) {
    if (refused_) return;
    if (::mlock(address(range.from), range.to - range.from) == 0) {
      locked.push_back(range);
      continue;
    }
    const int error = errno;
    // A lock that failed part of the way may have locked some pages: none stay.
    ::munlock(address(range.from), range.to - range.from);
    // EPERM ends all further tries; another error, such as ENOMEM, skips this range only and is
    // logged just the first time.
    if (error == EPERM) {
      refused_ = true;
      log_detail::write(spdlog::level::info, log_detail::kPlayback,
                        "pages ahead of the playhead are made resident but not locked: the machine allows no locking");
    } else if (!told_) {
      told_ = true;
      log_detail::write(spdlog::level::info, log_detail::kPlayback,
                        "some pages ahead of the playhead are not locked: " +
                            std::error_code(error, std::generic_category()).message() +
                            " (the limit of locked memory is reached)");
    }
  }
}

void PageLocks::keep(const std::map<SharedAudio, PageRanges>& wanted) {
  // What fell out of the window goes first, so that its room is there for what came in.
  for (auto it = locked_.begin(); it != locked_.end();) {
    const auto found = wanted.find(it->first);
    const PageRanges gone = found == wanted.end() ? it->second : without(it->second, found->second);
    unlock(gone);
    // What was held less what is gone is the part both held and wanted: with [0, 30) held and [10,
    // 40) wanted, gone is [0, 10) and [10, 30) stays.
    it->second = found == wanted.end() ? PageRanges{} : without(it->second, gone);
    it = it->second.empty() ? locked_.erase(it) : std::next(it);
  }
  if (refused_) return;
  for (const auto& [audio, ranges] : wanted) {
    PageRanges& locked = locked_[audio];
    PageRanges added;
    lock(without(ranges, locked), added);
    locked = joined([&] {
      PageRanges all = locked;
      all.insert(all.end(), added.begin(), added.end());
      return all;
    }());
    // The lookup above made an entry even if nothing could be locked; an empty one is taken out
    // again.
    if (locked.empty()) locked_.erase(audio);
  }
}

std::uint64_t PageLocks::locked_bytes() const {
  std::uint64_t bytes = 0;
  for (const auto& [audio, ranges] : locked_) {
    for (const PageRange& range : ranges) bytes += range.to - range.from;
  }
  return bytes;
}

}  // namespace davud_playback::read_ahead
