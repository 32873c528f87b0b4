/*
 * Converts lengths on a clip's timeline into lengths of the audio it plays, given its offset and
 * stretch. A length of 200 at stretch 2 uses 100 frames.
 */
#include "davud/engine/retime/clip_span.h"

#include <cmath>

#include "davud/time/saturating.h"

namespace davud_engine::retime {

namespace td = davud_time;

std::int64_t content_offset(const davud_model::clip::Clip& clip) noexcept {
  return davud_model::clip::source_offset(clip.content);
}

bool stretched_clip(const davud_model::clip::Clip& clip) noexcept {
  const double s = clip.stretch;
  // NaN, infinite, zero and negative factors count as unstretched, which also keeps span_of from
  // dividing by them.
  return std::isfinite(s) && s > 0.0 && std::fabs(s - 1.0) >= 1e-9;
}

std::int64_t span_of(const davud_model::clip::Clip& clip, std::int64_t length) noexcept {
  if (!stretched_clip(clip)) return length;
  return td::round_to_i64(static_cast<double>(length) / clip.stretch);
}

std::int64_t source_span(const davud_model::clip::Clip& clip) noexcept {
  return span_of(clip, td::sat_sub(td::sat_add(clip.start, clip.length), clip.start));
}

std::int64_t used_end(const davud_model::clip::Clip& clip) noexcept {
  const std::int64_t off = content_offset(clip);
  // At least one frame past the offset, so the used range is not empty even for a clip of length
  // zero.
  return std::max(td::sat_add(off, 1), td::sat_add(off, source_span(clip)));
}

}  // namespace davud_engine::retime
