/*
 * Checks the order of a chunked clip list and finds where a clip belongs in it, by start and then
 * id. Both work from the chunk summaries first, and the search looks at single clips in one chunk
 * at most. The search relies on the order that in_order checks.
 */
#include "davud/model/clip_list.h"

#include <algorithm>
#include <tuple>

namespace davud_model::clip {

namespace {

bool key_less(std::int64_t a_start, std::uint64_t a_id, std::int64_t b_start, std::uint64_t b_id) noexcept {
  return std::tie(a_start, a_id) < std::tie(b_start, b_id);
}

}  // namespace

bool in_order(const ClipList& clips) {
  ChunkSummary previous;
  for (std::size_t c = 0; c < clips.chunk_count(); ++c) {
    const ChunkSummary s = clips.summary(c);
    if (!s.ordered) return false;
    // Each chunk being sorted is not enough: the first key of a chunk must not come before the
    // last key of the one before it. Equal keys pass.
    if (c > 0 && key_less(s.first_start, s.first_id, previous.last_start, previous.last_id)) return false;
    previous = s;
  }
  return true;
}

// The list must be in order. The result is the index after any equal key: among (0, 1), (10, 2)
// and (10, 4), a clip with start 10 and id 2 gets 2.
std::size_t upper_position(const ClipList& clips, const Clip& clip) {
  // The first chunk whose last clip sorts after the clip holds the place.
  std::size_t lo = 0;
  std::size_t hi = clips.chunk_count();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const ChunkSummary s = clips.summary(mid);
    if (key_less(clip.start, clip.id.value, s.last_start, s.last_id)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  // No chunk ends after the clip, so it goes at the very end. An empty list also leaves here, with
  // 0, before a chunk that does not exist is asked for.
  if (lo == clips.chunk_count()) return clips.size();
  const auto first = clips.begin() + static_cast<std::ptrdiff_t>(clips.chunk_start(lo));
  const auto last = first + static_cast<std::ptrdiff_t>(clips.chunk_size(lo));
  const auto at = std::upper_bound(first, last, clip, [](const Clip& a, const Clip& b) {
    return key_less(a.start, a.id.value, b.start, b.id.value);
  });
  return static_cast<std::size_t>(at - clips.begin());
}

}  // namespace davud_model::clip
