#pragma once
// Walks of a track's clip list that read its chunk summaries first, so that
// finding the clips about a position, or where a clip goes in (start, id)
// order, reads a few hundred summaries and the clips of the chunks that
// matter, not every clip of a long track.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "davud/model/clip.h"
#include "davud/model/cow.h"

namespace davud_model::clip {

using ClipList = CowList<Clip>;

// True when the clips are in (start, id) order, ids as unsigned numbers.
bool in_order(const ClipList& clips);

// On a list in (start, id) order: the index just past the clips that sort
// before `clip` or equal to it (std::upper_bound by (start, id)).
std::size_t upper_position(const ClipList& clips, const Clip& clip);

// Calls visit(index, clip) in index order for every clip of each chunk whose
// clips may meet from..to (some clip starts at or before `to` and some clip
// ends at or after `from`), and for no other clip. The visitor tests each
// clip itself; a clip it is not called for starts after `to` or ends before
// `from`.
template <class Visit>
void visit_about(const ClipList& clips, std::int64_t from, std::int64_t to, Visit visit) {
  for (std::size_t c = 0; c < clips.chunk_count(); ++c) {
    const ChunkSummary s = clips.summary(c);
    if (s.min_start > to || s.max_end < from) continue;
    const std::size_t first = clips.chunk_start(c);
    const std::size_t last = first + clips.chunk_size(c);
    auto it = clips.begin() + static_cast<std::ptrdiff_t>(first);
    for (std::size_t i = first; i < last; ++i, ++it) visit(i, *it);
  }
}

// Whether the clip at `upper` lies over the one at `lower` where they
// overlap: of a higher layer, or of the same layer and later in the list.
inline bool lies_above(const ClipList& clips, std::size_t upper, std::size_t lower) noexcept {
  const std::int64_t a = clips[upper].layer;
  const std::int64_t b = clips[lower].layer;
  return a != b ? a > b : upper > lower;
}

// The layer that puts a clip over [start, end) above every clip of the list
// that overlaps it (those for which `counts` holds); `layer` itself when that
// is above them already or none overlaps.
template <class Counts>
std::int64_t layer_over(const ClipList& clips, std::int64_t start, std::int64_t end, std::int64_t layer,
                        Counts counts) {
  bool below = false;
  std::int64_t highest = layer;
  visit_about(clips, start, end, [&](std::size_t, const Clip& c) {
    if (!(c.start < end && start < c.end()) || !counts(c)) return;
    if (c.layer >= layer) below = true;
    highest = std::max(highest, c.layer);
  });
  return below ? highest + 1 : layer;
}

}  // namespace davud_model::clip
