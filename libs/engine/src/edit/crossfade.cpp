/*
 * Works on the overlap of two clips, where x fades in while its partner y fades out. One half
 * finds where the two gain curves meet and bends both curves through a chosen point. The other
 * moves the overlap: crossfade_moved works out the new span without changing anything, and
 * adjust_crossfade applies it to both clips. The span starts where x starts and ends where y ends,
 * so moving it means trimming the clips.
 */
#include "davud/engine/edit/crossfade.h"

#include <algorithm>
#include <cmath>

#include "davud/time/saturating.h"
#include "fade_facts.h"

namespace davud_engine::edit {

namespace dm = davud_model;
namespace td = davud_time;
namespace ff = fade_facts;

namespace {

// Keeps the meeting point off the edges, so 0.99 becomes 0.94; NaN and infinity fall back to the
// middle.
float crossing_limited(float v) noexcept { return std::isfinite(v) ? std::clamp(v, 0.06F, 0.94F) : 0.5F; }

// The pointers lead into the session and own nothing, so use them before changing it.
struct CrossfadeClips {
  Crossfade xf;
  const Clip* x;
  const Clip* y;
};

std::optional<CrossfadeClips> crossfade_clips(const Session& session, ClipId x) {
  const auto xf = crossfade_of(session, x);
  if (!xf) return std::nullopt;
  const auto fx = session.find_clip(x);
  const auto fy = session.find_clip(xf->other);
  if (!fx || !fy) return std::nullopt;
  return CrossfadeClips{*xf, fx->clip, fy->clip};
}

}  // namespace

// Bisection, relying on the fade-in rising and the fade-out falling along the overlap. If they
// never cross, the result settles at one end. Two straight fades meet at about 0.5 with gain 0.5.
CrossPoint fades_cross(const Fade& fade_in, const Fade& fade_out) noexcept {
  float lo = 0.0F;
  float hi = 1.0F;
  for (int round = 0; round < 28; ++round) {
    const float mid = (lo + hi) / 2.0F;
    // The fade-out is read from its far end, hence 1 - mid. While the fade-in is still quieter,
    // the crossing lies to the right.
    if (fade_in.gain(mid) < fade_out.gain(1.0F - mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const float along = (lo + hi) / 2.0F;
  return CrossPoint{along, (fade_in.gain(along) + fade_out.gain(1.0F - along)) / 2.0F};
}

CrossBends crossfade_bends(const Fade& fade_in, const Fade& fade_out, float along, float gain) noexcept {
  const float a = crossing_limited(along);
  const float g = crossing_limited(gain);
  return CrossBends{fade_in.curvature_for_gain_at(a, g), fade_out.curvature_for_gain_at(1.0F - a, g)};
}

std::optional<CrossBends> centre_crossfade(Session& session, ClipId x, float along, float gain) {
  const auto found = crossfade_clips(session, x);
  if (!found) return std::nullopt;
  const CrossBends bends = crossfade_bends(found->x->fade_in, found->y->fade_out, along, gain);
  // The bends and the partner's id are taken before the first mutable access, so the const
  // pointers are not needed afterwards.
  const ClipId y = found->xf.other;
  session.find_clip_mut(x)->fade_in.curvature = bends.fade_in;
  session.find_clip_mut(y)->fade_out.curvature = bends.fade_out;
  return bends;
}

std::optional<std::pair<std::int64_t, std::int64_t>> crossfade_moved(const Session& session, ClipId x,
                                                                     std::int64_t slide, std::int64_t start_change,
                                                                     std::int64_t end_change) {
  const auto found = crossfade_clips(session, x);
  if (!found) return std::nullopt;
  const Clip& cx = *found->x;
  const Clip& cy = *found->y;
  const std::int64_t s = found->xf.start;
  const std::int64_t e = found->xf.end;
  // The start can go back no further than x's head allows, and must leave y at least one sample
  // before the overlap.
  const std::int64_t lowest = std::max(td::sat_sub(cx.start, ff::head(cx)), td::sat_add(cy.start, 1));
  // Likewise the end must leave x one sample after the overlap, and y can grow only by its tail.
  const std::int64_t highest =
      std::min(td::sat_sub(cx.end(), 1), td::sat_add(cy.end(), std::max<std::int64_t>(0, ff::tail(session, cy))));
  // A span already outside its limits is returned as it is. This also keeps the bounds of the next
  // clamp in order, with zero between them.
  if (s < lowest || e > highest) return std::pair{s, e};

  // Limiting the slide as a whole preserves the length. For 1000 to 1400 within 900 to 1500, a
  // slide of -300 becomes -100 and gives 900 to 1300.
  const std::int64_t slid = std::clamp(slide, td::sat_sub(lowest, s), td::sat_sub(highest, e));
  const std::int64_t e1 = td::sat_add(e, slid);
  // The start is settled first, against the slid end; the inner max keeps the clamp's bounds
  // ordered when the span is shorter than the minimum length.
  const std::int64_t s2 = std::clamp(td::sat_add(td::sat_add(s, slid), start_change), lowest,
                                     std::max(lowest, td::sat_sub(e1, kMinCrossfadeLen)));
  // The end then gives way to the new start, keeping the minimum length or whatever room is left
  // before the upper limit.
  const std::int64_t e2 = std::clamp(td::sat_add(e1, end_change),
                                     td::sat_add(s2, std::min(td::sat_sub(highest, s2), kMinCrossfadeLen)), highest);
  return std::pair{s2, e2};
}

std::optional<std::pair<std::int64_t, std::int64_t>> adjust_crossfade(Session& session, ClipId x, std::int64_t slide,
                                                                      std::int64_t start_change,
                                                                      std::int64_t end_change) {
  const auto xf = crossfade_of(session, x);
  if (!xf) return std::nullopt;
  // Worked out in full before either clip is trimmed, since it reads both.
  const auto span = crossfade_moved(session, x, slide, start_change, end_change);
  if (!span) return std::nullopt;
  const auto [s2, e2] = *span;
  const std::int64_t n = td::sat_sub(e2, s2);

  Clip* cx = session.find_clip_mut(x);
  cx->trim_start_to(s2);
  // Set after the trim, because the limit is the clip's new length.
  cx->fade_in.len = std::min(cx->length, n);
  Clip* cy = session.find_clip_mut(xf->other);
  // Setting the end through the model keeps the partner's fades and hit point inside it.
  cy->trim_end_to(e2);
  cy->fade_out.len = std::min(cy->length, n);
  // Trimming may have moved x's start, so the clips are put back in order.
  if (dm::track::Clipset* set = ff::active_set_mut(session, xf->track)) set->sort();
  return span;
}

}  // namespace davud_engine::edit
