/*
 * Works out the geometry of clip fades for the lanes: which fades to show while one is being
 * dragged or bent, the polyline of each curve, where its handles sit, and whether two clips form a
 * crossfade. The functions keep no state; they read the model and return values or points in
 * screen coordinates. Gains map to heights through one helper, so curves and handles agree. Clip
 * neighbours are looked up first, and the crossfade test builds on that answer.
 */
#include "davud/ui/edit_window/fade_curves.h"

#include <algorithm>
#include <cmath>

#include "davud/engine/edit/crossfade.h"

namespace davud_ui::edit_window::clips {

namespace {

using davud_model::clip::Clip;

// Gain 1 lies on the top edge and gain 0 on the bottom one, as screen y grows downwards.
float gain_y(const layout::Rect& rect, float gain) { return rect.bottom - (rect.bottom - rect.top) * gain; }

bool unlocked(const Clip& clip) { return !clip.edit_locked && !clip.time_locked; }

bool audio(const Clip& clip) { return clip.audio_source().has_value(); }

}  // namespace

// Starts from the clip's stored fades and changes only a copy, so the model stays as it is until
// the gesture is committed elsewhere. A gesture on another clip leaves both fades as stored.
FadePair clip_preview_fades(const davud_model::clip::Clip& clip, const std::optional<FadeGesture>& gesture) {
  FadePair fades{clip.fade_in, clip.fade_out};
  if (!gesture) return fades;
  if (const auto* drag = std::get_if<FadeDrag>(&*gesture)) {
    const std::int64_t end = clip.end();
    if (drag->clip != clip.id || clip.length <= 0 || !(end > clip.start)) return fades;
    const std::int64_t p = drag->position;
    auto& fade = drag->fade_in ? fades.first : fades.second;
    if (drag->fade_in) {
      // A fade in keeps at least one sample and at most the whole clip. For a clip from 100 to
      // 200, a drag to 50 gives q 101 and length 1, and a drag to 250 gives length 100.
      const std::int64_t q = p <= clip.start ? clip.start + 1 : std::min(p, end);
      fade.len = q - clip.start;
    } else {
      // The mirror case: the start of the clip is allowed, the end is not. For the same clip, a
      // drag to 250 gives q 199 and length 1, and a drag to 50 gives length 100.
      const std::int64_t q = p < clip.start ? clip.start : std::min(p, end - 1);
      fade.len = end - q;
    }
    // Tests the stored length, as the preview's length is already above zero here. Only a fade
    // that did not exist before takes the default shape; an existing one keeps its own.
    const bool created = (drag->fade_in ? clip.fade_in.len : clip.fade_out.len) <= 0;
    if (created) {
      fade.shape = davud_model::clip::FadeShape::SCurve;
      fade.curvature = 0.0F;
    }
  } else if (const auto* bend = std::get_if<FadeBend>(&*gesture)) {
    if (bend->clip == clip.id) (bend->fade_in ? fades.first : fades.second).curvature = bend->curvature;
  } else if (const auto* cross = std::get_if<CrossfadeBend>(&*gesture)) {
    if (cross->incoming == clip.id) fades.first.curvature = cross->fade_in;
    if (cross->outgoing == clip.id) fades.second.curvature = cross->fade_out;
  }
  return fades;
}

// Asks for four segments per pixel of width, limited by the larger side in pixels. A width of 10
// and a height of 50 at scale 1 give 41 under a cap of 64, then 42.
std::uint32_t curve_segments(float width, float content_height, float pixels_per_point) noexcept {
  const float ppp = std::isfinite(pixels_per_point) ? std::clamp(pixels_per_point, 0.5F, 4.0F) : 1.0F;
  float cap = std::max(std::abs(width), std::abs(content_height)) * ppp;
  cap = std::isfinite(cap) ? std::clamp(cap, 64.0F, 4096.0F) : 64.0F;
  float m = std::ceil(std::abs(width) * ppp * 4.0F) + 1.0F;
  if (!(m < cap)) m = cap;  // a width that is not finite takes the cap
  m = std::ceil(std::max(m, 2.0F));
  auto n = static_cast<std::uint32_t>(m);
  // An even count puts a vertex at exactly half the width, the x where fade_control_position
  // places its handle.
  if (n % 2 != 0) ++n;
  return n;
}

// Returns n + 1 points from x_start to x_end, or none when n is zero. A fade out reads the same
// gain curve backwards, so its first point takes the gain at 1.
std::vector<Point> fade_curve_points(std::uint32_t n, float x_start, float x_end, const layout::Rect& rect,
                                     const davud_model::clip::Fade& fade, bool fade_in) {
  std::vector<Point> points;
  if (n == 0) return points;
  points.reserve(n + 1);
  for (std::uint32_t i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    float u = fade_in ? t : 1.0F - t;
    u = std::isnan(u) ? 0.0F : std::clamp(u, 0.0F, 1.0F);
    points.push_back({x_start + t * (x_end - x_start), gain_y(rect, fade.gain(u))});
  }
  return points;
}

Point fade_control_position(const davud_model::clip::Fade& fade, float x_start, float x_end, const layout::Rect& rect) {
  // The gain at the middle of the fade is the shape's midpoint, bent.
  float y = gain_y(rect, fade.gain(0.5F));
  // Keeps the handle up to 7 points away from both edges. In a rect lower than 14 points the
  // margin is half the height, which pins the handle to the middle.
  const float hh = std::min(std::max(rect.height(), 0.0F), 14.0F) / 2.0F;
  y = std::max(y, rect.top + hh);
  y = std::min(y, rect.bottom - hh);
  return {(x_start + x_end) / 2.0F, y};
}

Point crossfade_centre(float x_start, float x_end, const layout::Rect& rect, const davud_model::clip::Fade& fade_in,
                       const davud_model::clip::Fade& fade_out) {
  const auto cross = davud_engine::edit::fades_cross(fade_in, fade_out);
  return {x_start + cross.along * (x_end - x_start), gain_y(rect, cross.gain)};
}

Neighbours neighbours(const davud_model::track::Track& track, const davud_model::clip::Clip& clip) {
  // A clip set's list order is its layering (Send to Back and Bring to Front
  // change it), not its order in time, so the list is walked rather than
  // searched: the neighbours are the clips just before and after in time,
  // clips that start together ordered by id.
  const auto before = [](const davud_model::clip::Clip& a, const davud_model::clip::Clip& b) {
    return a.start != b.start ? a.start < b.start : a.id.value < b.id.value;
  };
  for (const auto& set : track.clipsets) {
    const auto& clips = set.clips;
    const auto own = std::find_if(clips.begin(), clips.end(), [&](const auto& c) { return c.id == clip.id; });
    if (own == clips.end()) continue;
    Neighbours found;
    found.found = true;
    for (const auto& other : clips) {
      // The address is compared with the element found in the set, since the caller's clip may be
      // a copy. The pointers returned refer to the track's own clips and are valid only while that
      // track is unchanged.
      if (&other == &*own) continue;
      if (before(other, *own)) {
        if (found.predecessor == nullptr || before(*found.predecessor, other)) found.predecessor = &other;
      } else if (found.successor == nullptr || before(other, *found.successor)) {
        found.successor = &other;
      }
    }
    return found;
  }
  return {};
}

// Takes both fades to have length and the clips to overlap without one containing the other. A
// clip from 100 to 300 after one from 0 to 150 passes on its fade in side; if the earlier clip
// ended at 300 it would not.
bool in_crossfade(const davud_model::track::Track& track, const davud_model::clip::Clip& clip, bool fade_in_side) {
  if ((fade_in_side ? clip.fade_in.len : clip.fade_out.len) <= 0) return false;
  const Neighbours near = neighbours(track, clip);
  if (fade_in_side) {
    const Clip* p = near.predecessor;
    return p != nullptr && p->end() > clip.start && p->fade_out.len > 0 && audio(*p) && audio(clip) &&
           p->start < clip.start && unlocked(*p) && unlocked(clip) && p->end() < clip.end();
  }
  const Clip* s = near.successor;
  return s != nullptr && s->start < clip.end() && s->fade_in.len > 0 && audio(*s) && audio(clip) &&
         clip.start < s->start && unlocked(*s) && unlocked(clip) && clip.end() < s->end();
}

}  // namespace davud_ui::edit_window::clips
