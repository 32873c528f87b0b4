/*
 * Finds the stretches of one clip that stay audible beneath the clips lying above it, and renders
 * just those stretches. Point queries and rendering both go through heard_runs, while cover_after
 * looks ahead for the next cover to begin.
 */
#include "davud/mix/covered_clips.h"

namespace davud_mix::clips {

bool heard_at(const davud_model::clip::ClipList& clips, std::size_t index, std::int64_t at) noexcept {
  bool heard = false;
  heard_runs(clips, index, at, davud_time::sat_add(at, 1), [&](std::int64_t, std::int64_t) { heard = true; });
  return heard;
}

std::int64_t cover_after(const davud_model::clip::ClipList& clips, std::size_t index, std::int64_t at,
                         std::int64_t until) noexcept {
  const davud_model::clip::Clip& under = clips[index];
  std::int64_t first = until;
  davud_model::clip::visit_about(clips, at, until, [&](std::size_t i, const davud_model::clip::Clip& clip) {
    if (i == index || !davud_model::clip::lies_above(clips, i, index)) return;
    const auto c = covered_clips_detail::cover_of(clip, under);
    // A cover that has already begun at `at` doesn't count, nor does an empty one; with no match
    // the result stays `until`.
    if (c.from > at && c.from < c.to) first = std::min(first, c.from);
  });
  return first;
}

void render_heard(const ClipRead& read, const davud_model::clip::ClipList& clips, std::size_t index,
                  std::int64_t position, std::size_t frames, std::span<const std::span<float>> buffers) noexcept {
  if (index >= clips.size() || frames == 0) return;
  const davud_model::clip::Clip& clip = clips[index];
  const std::int64_t n = static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX));
  const std::int64_t block_end = davud_time::sat_add(position, n);
  const std::int64_t start = std::max(position, clip.start);
  const std::int64_t end = std::min(block_end, clip.end());
  heard_runs(clips, index, start, end, [&](std::int64_t from, std::int64_t to) {
    // Runs arrive in timeline positions, but the renderer takes offsets into the block: with
    // position 1000, a run from 1200 starts at offset 200.
    render_clip_within(read, clip, position, frames, davud_time::sat_sub(from, position),
                       davud_time::sat_sub(to, position), buffers);
  });
}

}  // namespace davud_mix::clips
