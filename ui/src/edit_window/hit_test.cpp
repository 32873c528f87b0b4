/*
 * Converts between samples and horizontal points in a lane, and decides which clip, zone, edge,
 * fade handle or seam lies under the pointer. x_at and sample_at apply the session's zoom and
 * scroll; most of the tests place their marks through x_at and compare in points, so their reach
 * stays the same at different zooms. Nothing here changes the session or the track, and an empty
 * result means that nothing was hit. Returned clip pointers point into the track's own list and
 * last only as long as that list is unchanged.
 */
#include "davud/ui/edit_window/hit_test.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "davud/model/clip_list.h"
#include "davud/time/saturating.h"
#include "davud/ui/edit_window/fade_curves.h"

namespace davud_ui::edit_window::input {

namespace {

using davud_model::session::EditMode;

bool is_audio(const Clip& clip) noexcept { return std::holds_alternative<davud_model::clip::AudioContent>(clip.content); }

// A fade longer than its clip counts as the clip's length: 500 samples on a clip of 300 act as
// 300.
std::int64_t effective(const davud_model::clip::Fade& fade, const Clip& clip) noexcept {
  return std::min(fade.len, clip.length);
}

// The corner band's depth below the lane top (the 1-point border not included).
float corner_band(const Session& session, float top, float bottom) noexcept {
  // A lane 60 points high with clip names shown gives 13 + 45 * 0.25 = 24.25; with names hidden it
  // gives 0.34 * 60 = 20.4.
  const float h = bottom - top;
  if (h >= 40.0F && session.edit.flag("view.clip.name")) {
    return 13.0F + std::clamp(std::max(h - 15.0F, 0.0F) * 0.25F, 6.0F, 22.0F);
  }
  return 0.34F * h;
}

// The y of a fade's curve handle, or none outside the lane.
std::optional<float> curve_handle_y(const Session& session, const Rect& lane, const davud_model::clip::Fade& fade) {
  const float top = lane.top + 1.0F + clip_name_height(session, lane.top, lane.bottom);
  const float bottom = lane.bottom - 1.0F;
  const float room = bottom - top;
  const float half = std::min(std::max(room, 0.0F), 14.0F) / 2.0F;
  // Gain 0 lies at the bottom and gain 1 at the top, so the handle sits on the drawn curve's
  // middle.
  float y = bottom - room * bent_midpoint_gain(fade);
  // Keeps the handle's centre up to 7 points away from both borders. In a room lower than 14
  // points half is half the room, which puts the handle in its middle.
  y = std::max(top + half, std::min(y, bottom - half));
  if (y < lane.top || y > lane.bottom) return std::nullopt;
  return y;
}

bool curve_handle_hit(const Session& session, const Rect& lane, const davud_model::clip::Fade& fade, float xa,
                      float xb, float px, float py) {
  // A fade narrower than 32 points has no curve handle, which leaves its few points to the other
  // targets.
  if (xb - xa < 32.0F) return false;
  const float x = (xa + xb) / 2.0F;
  if (x < lane.left || x > lane.right) return false;
  const auto y = curve_handle_y(session, lane, fade);
  return y && std::abs(px - x) <= 11.0F && std::abs(py - *y) <= 11.0F;
}

}  // namespace

// The scroll is subtracted in integers before the conversion to float, because a float can't hold
// large sample positions exactly. With left 200, scroll 0 and 480 samples per point, sample 48000
// lies at 300.
float x_at(const Session& session, float left, std::int64_t position) noexcept {
  double spp = session.edit.zoom.samples_per_px;
  // Written as a negation so that NaN also falls back to 0.01; the division below needs a positive
  // value.
  if (!(spp >= 0.01)) spp = 0.01;
  const std::int64_t diff = davud_time::sat_sub(position, session.edit.zoom.scroll);
  return left + static_cast<float>(static_cast<double>(diff) / spp);
}

// The way back from x_at: 100 points right of left at 480 samples per point is sample 48000 past
// the scroll. Points before the start of the timeline give 0.
std::int64_t sample_at(const Session& session, float left, float x) noexcept {
  const double offset = static_cast<double>(x - left) * session.edit.zoom.samples_per_px;
  return std::max<std::int64_t>(0, davud_time::sat_add(session.edit.zoom.scroll, davud_time::round_to_i64(offset)));
}

// The strip takes no height in lanes lower than 40 points, even with names switched on.
float clip_name_height(const Session& session, float lane_top, float lane_bottom) noexcept {
  return lane_bottom - lane_top >= 40.0F && session.edit.flag("view.clip.name") ? 13.0F : 0.0F;
}

// Bends the shape's midpoint gain by the curvature and keeps a gain between 0 and 1 within that
// range. A curvature that is zero or not finite leaves the gain as it is.
float bent_midpoint_gain(const davud_model::clip::Fade& fade) noexcept {
  const float g0 = davud_model::clip::midpoint_gain(fade.shape);
  const float c = fade.curvature;
  if (!std::isfinite(c) || c == 0.0F) return g0;
  // The factor runs from 1/16 to 16. With g0 0.5 and curvature 0.5 it is 4, and the gain becomes 2
  // / 2.5 = 0.8.
  const float k = std::exp2(4.0F * std::clamp(c, -1.0F, 1.0F));
  return k * g0 / (k * g0 + 1.0F - g0);
}

std::vector<const Clip*> lane_clips(const Track& track) {
  std::vector<const Clip*> out;
  const auto& clips = track.clips();
  out.reserve(clips.size());
  for (const auto& clip : clips) out.push_back(&clip);
  return out;
}

const Clip* clip_at(const Track& track, std::int64_t position) noexcept {
  // The clip on top there, as it is heard and drawn.
  const auto& clips = track.clips();
  std::optional<std::size_t> top;
  for (std::size_t i = clips.size(); i-- > 0;) {
    const Clip& clip = clips[i];
    // The end is exclusive, so where two clips touch, the sample at the seam belongs to the later
    // one.
    if (!(clip.start <= position && position < clip.end())) continue;
    if (!top || davud_model::clip::lies_above(clips, i, *top)) top = i;
  }
  return top ? &clips[*top] : nullptr;
}

// Falls back to the nearest clip when none lies under the pointer, because clip_zone also accepts
// points a little outside a clip. Null comes back only for a track without clips.
const Clip* zone_clip(const Session& session, const Track& track, float left, std::int64_t sample,
                      float px) noexcept {
  if (const Clip* top = clip_at(track, sample)) return top;
  const auto& clips = track.clips();
  if (clips.size() == 1) return &clips[0];
  const Clip* best = nullptr;
  float best_distance = 0.0F;
  for (const auto& clip : clips) {
    // Of the two differences the larger is the gap to the clip, since the other is negative for a
    // pointer outside it. For a clip from 100 to 200 and a pointer at 210 they are -110 and 10, so
    // the distance is 10.
    const float d = std::max(x_at(session, left, clip.start) - px, px - x_at(session, left, clip.end()));
    if (best == nullptr || d < best_distance) {
      best = &clip;
      best_distance = d;
    }
  }
  return best;
}

// The fade corners are tested first, then the edges, and what remains is name or body. The order
// matters because the areas overlap: 5 points from the start of a wide audio clip is a fade corner
// near the top and an edge further down.
std::optional<ClipZone> clip_zone(const Session& session, float left, float lane_top, float lane_bottom,
                                  const Clip& clip, float px, float py) noexcept {
  const float xs = x_at(session, left, clip.start);
  const float xe = x_at(session, left, clip.end());
  const float w = std::max(xe - xs, 0.0F);
  // Both grips shrink with the clip to leave a body between them: at 40 points wide the corner is
  // 12 and the edge 10, while a clip 100 points wide has reached the limits of 20 and 12.
  const float cw = std::clamp(0.3F * w, 3.0F, 20.0F);
  const float ew = std::clamp(0.25F * w, 2.0F, 12.0F);
  const float dl = px - xs;
  const float dr = xe - px;
  if (dl < -8.0F || dr < -8.0F || py < lane_top || py > lane_bottom) return std::nullopt;
  if (is_audio(clip) && py < lane_top + 1.0F + corner_band(session, lane_top, lane_bottom)) {
    if (dl <= dr) {
      // The corner reaches 5 points outside the clip and the edge 8. A pointer 6 points before the
      // start falls through to the edge test even at the top of the lane.
      if (dl >= -5.0F && dl <= cw) return ClipZone::FadeIn;
    } else if (dr >= -5.0F && dr <= cw) {
      return ClipZone::FadeOut;
    }
  }
  if (dr < dl) {
    if (dr <= ew) return ClipZone::EndEdge;
  } else if (dl <= ew) {
    return ClipZone::StartEdge;
  }
  return py < lane_top + 1.0F + clip_name_height(session, lane_top, lane_bottom) ? ClipZone::Name : ClipZone::Body;
}

// A fade corner counts as the edge it sits on. Away from the edges the nearer end of the clip
// under the pointer is taken, and an exact middle gives the end edge.
std::optional<TrimEdge> trim_edge_at(std::int64_t position, const LaneHits& hits) {
  if (hits.zone && hits.zone_clip) {
    if (*hits.zone == ClipZone::StartEdge || *hits.zone == ClipZone::FadeIn) return TrimEdge{*hits.zone_clip, true};
    if (*hits.zone == ClipZone::EndEdge || *hits.zone == ClipZone::FadeOut) return TrimEdge{*hits.zone_clip, false};
  }
  if (hits.under) {
    const Clip& clip = *hits.under;
    const std::int64_t to_start = davud_time::sat_sub(position, clip.start);
    const std::int64_t to_end = davud_time::sat_sub(clip.end(), position);
    return TrimEdge{clip, to_start < to_end};
  }
  return std::nullopt;
}

// True stands for the fade-in handle, false for the fade-out handle and none for neither, so
// callers must test for a value before reading it.
std::optional<bool> fade_handle_at(const Session& session, float left, const Rect& lane, const Clip& clip, float px,
                                   float py) noexcept {
  const std::int64_t end = clip.end();
  if (clip.length <= 0 || clip.start >= end) return std::nullopt;
  // Both handles sit on one line just below the name strip, so the height is checked once for the
  // two.
  const float y_h = lane.top + 1.0F + clip_name_height(session, lane.top, lane.bottom);
  const bool row = y_h <= lane.bottom && std::abs(py - y_h) <= 11.0F;
  if (!row) return std::nullopt;
  std::optional<float> x_in;
  std::optional<float> x_out;
  if (clip.fade_in.len > 0) {
    const float x = x_at(session, left, std::min(end, davud_time::sat_add(clip.start, effective(clip.fade_in, clip))));
    // A handle scrolled out of the lane can't be hit, even from a pointer within 11 points of it.
    if (x >= lane.left && x <= lane.right) x_in = x;
  }
  if (clip.fade_out.len > 0) {
    const float x =
        x_at(session, left, std::max(clip.start, davud_time::sat_sub(end, effective(clip.fade_out, clip))));
    if (x >= lane.left && x <= lane.right) x_out = x;
  }
  const float dy = py - y_h;
  if (x_in && std::abs(px - *x_in) <= 11.0F) {
    if (x_out && std::abs(px - *x_out) <= 11.0F) {
      // Both handles are in reach, so the nearer one wins and a tie goes to the fade-in. This
      // happens when the two fades meet inside the clip.
      const float din = (px - *x_in) * (px - *x_in) + dy * dy;
      const float dout = (px - *x_out) * (px - *x_out) + dy * dy;
      return din <= dout;
    }
    return true;
  }
  if (x_out && std::abs(px - *x_out) <= 11.0F) return false;
  return std::nullopt;
}

// Uses the same true and false as fade_handle_at, but for the handle in the middle of each fade.
// The fade-in is tested first and wins where both are in reach.
std::optional<bool> fade_curve_handle_at(const Session& session, float left, const Rect& lane, const Clip& clip,
                                         float px, float py) noexcept {
  if (clip.length <= 0) return std::nullopt;
  if (clip.fade_in.len > 0) {
    const float xa = x_at(session, left, clip.start);
    const float xb = x_at(session, left, davud_time::sat_add(clip.start, effective(clip.fade_in, clip)));
    if (curve_handle_hit(session, lane, clip.fade_in, xa, xb, px, py)) return true;
  }
  if (clip.fade_out.len > 0) {
    const float xa = x_at(session, left, davud_time::sat_sub(clip.end(), effective(clip.fade_out, clip)));
    const float xb = x_at(session, left, clip.end());
    if (curve_handle_hit(session, lane, clip.fade_out, xa, xb, px, py)) return false;
  }
  return std::nullopt;
}

// Finds the nearest inner end of a fade within 4 points of the pointer. Clips that aren't audio or
// are locked are passed over, as are fades that belong to a crossfade.
std::optional<FadeMark> fade_mark_at(const Track& track, const Session& session, float left, float clearance,
                                     float px) noexcept {
  std::optional<FadeMark> best;
  const auto consider = [&](const Clip& clip, bool fade_in, std::int64_t mark, std::int64_t probe) {
    const float xm = x_at(session, left, mark);
    // A mark closer than clearance to either end of its clip is left out, so that it doesn't
    // compete with the clip's edge.
    if (xm - x_at(session, left, clip.start) < clearance || x_at(session, left, clip.end()) - xm < clearance) return;
    // The mark counts only where its clip is the top one, so a fade covered by another clip can't
    // be grabbed.
    if (clip_at(track, probe) != &clip) return;
    const float d = std::abs(px - xm);
    if (d > 4.0F) return;
    if (!best || d < best->distance) best = FadeMark{clip.id, fade_in, d};
  };
  for (const auto& clip : track.clips()) {
    if (!is_audio(clip) || clip.length <= 0 || clip.time_locked || clip.edit_locked) continue;
    const std::int64_t fi = effective(clip.fade_in, clip);
    if (fi >= 1 && !clips::in_crossfade(track, clip, true)) {
      const std::int64_t mark = davud_time::sat_add(clip.start, fi);
      // The fade-in ends before its mark, so the last sample it covers is mark - 1. For a fade as
      // long as the clip, the mark itself would already lie outside it. The fade-out below starts
      // on its mark and probes that sample.
      consider(clip, true, mark, mark - 1);
    }
    const std::int64_t fo = effective(clip.fade_out, clip);
    if (fo >= 1 && !clips::in_crossfade(track, clip, false)) {
      const std::int64_t mark = davud_time::sat_sub(clip.end(), fo);
      consider(clip, false, mark, mark);
    }
  }
  return best;
}

// The pointers are dereferenced unchecked, so the list must hold no null; lane_clips builds such a
// list.
bool fade_mark_handle(const Session& session, float left, const Rect& lane, std::span<const Clip* const> clips,
                      float px, float py) noexcept {
  return std::any_of(clips.begin(), clips.end(), [&](const Clip* clip) {
    return fade_curve_handle_at(session, left, lane, *clip, px, py).has_value();
  });
}

// Returns, in rising order, the positions where one clip ends exactly where the next begins and no
// fade handle of either clip crowds the spot.
std::vector<std::int64_t> seam_crossfade(std::span<const Clip* const> clips, const Session& session, float left) {
  std::vector<const Clip*> sorted(clips.begin(), clips.end());
  // Only neighbours in this order are compared, so the clips have to be sorted by start first; a
  // copy is sorted and the caller's list keeps its order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Clip* a, const Clip* b) { return a->start < b->start; });
  std::vector<std::int64_t> seams;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const Clip& a = *sorted[i - 1];
    const Clip& b = *sorted[i];
    if (a.end() != b.start) continue;
    const std::int64_t seam = b.start;
    const float xs = x_at(session, left, seam);
    // Handles within 14 points crowd the seam. At 100 samples per point a fade of 1000 samples
    // ends 10 points away and hides it, while one of 2000 doesn't. Zooming in can therefore bring
    // a seam back.
    const auto near = [&](std::int64_t handle) { return std::abs(x_at(session, left, handle) - xs) < 14.0F; };
    const bool crowded = (a.fade_in.len > 0 && near(davud_time::sat_add(a.start, effective(a.fade_in, a)))) ||
                         (a.fade_out.len > 0 && near(davud_time::sat_sub(seam, effective(a.fade_out, a)))) ||
                         (b.fade_in.len > 0 && near(davud_time::sat_add(seam, effective(b.fade_in, b)))) ||
                         (b.fade_out.len > 0 &&
                          near(davud_time::sat_sub(davud_time::sat_add(seam, b.length), effective(b.fade_out, b))));
    if (!crowded) seams.push_back(seam);
  }
  return seams;
}

std::int64_t snap(const Session& session, std::int64_t position) {
  const auto mode = session.edit.edit_mode;
  const bool on = mode == EditMode::Grid || mode == EditMode::GridRelative ||
                  session.edit.flag("edit.snap_to_grid");
  return on ? session.snap_to_grid_excluding(position, {}) : position;
}

std::optional<Rect> clip_level_icon(const Session& session, float left, const Rect& lane, const Clip& clip) noexcept {
  if (!is_audio(clip)) return std::nullopt;
  // Only the part of the clip inside the lane counts, so the icon stays in view when the clip's
  // start is scrolled off to the left.
  const float xs = std::max(x_at(session, left, clip.start), lane.left);
  const float xe = std::min(x_at(session, left, clip.end()), lane.right);
  if (xe - xs < 48.0F) return std::nullopt;
  // With the level info switched off the icon still appears on clips whose gain differs from 0 dB
  // by more than 0.01.
  if (!session.edit.flag("view.clip.level_info") && !(std::abs(clip.gain_db) > 0.01F)) return std::nullopt;
  if (lane.bottom - lane.top < 30.0F) return std::nullopt;
  return Rect{xs + 4.0F, lane.bottom - 16.0F, xs + 13.0F, lane.bottom - 3.0F};
}

}  // namespace davud_ui::edit_window::input
