#include "davud/mix/covered_clips.h"

namespace davud_mix::clips {

void render_heard(const ClipRead& read, const davud_model::clip::ClipList& clips, std::size_t index,
                  std::int64_t position, std::size_t frames, std::span<const std::span<float>> buffers) noexcept {
  if (index >= clips.size() || frames == 0) return;
  const davud_model::clip::Clip& clip = clips[index];
  const std::int64_t n = static_cast<std::int64_t>(std::min<std::size_t>(frames, INT64_MAX));
  const std::int64_t block_end = davud_time::sat_add(position, n);
  const std::int64_t start = std::max(position, clip.start);
  const std::int64_t end = std::min(block_end, clip.end());
  heard_runs(clips, index, start, end, [&](std::int64_t from, std::int64_t to) {
    render_clip_within(read, clip, position, frames, davud_time::sat_sub(from, position),
                       davud_time::sat_sub(to, position), buffers);
  });
}

}  // namespace davud_mix::clips
