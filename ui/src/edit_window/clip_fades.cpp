/*
 * Paints a clip's fade curves, the lines where its fades end and the round bend handles, then the
 * outgoing fade of the clip it overlaps. The caller passes geometry, colours and fades already
 * adjusted for a running gesture; hover, gesture and picked fade are read from ClipPaint, and
 * nothing is kept between calls. draw_fades handles the clip's own two fades first and the
 * crossfade with its predecessor afterwards, so the shared centre handle lies on top. Drawing is
 * cut to the visible content or to the body within the lane.
 */
#include "davud/ui/edit_window/clip_fades.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/imgui/drawing.h"
#include "davud/model/automation_param.h"
#include "davud/time/saturating.h"

namespace davud_ui::edit_window::clips {

using davud_model::clip::Clip;
using davud_model::clip::Fade;

namespace {

ImVec2 fade_point(float x, float y) { return {x, y}; }

// PushClipRect with false replaces the current clip, so the overlap with it is worked out first.
// An empty overlap skips body altogether.
template <class Body>
void clipped(ImDrawList& painter, const layout::Rect& rect, Body&& body) {
  const ImVec2 lo = davud_kit::imgui::greatest(fade_point(rect.left, rect.top), painter.GetClipRectMin());
  const ImVec2 hi = davud_kit::imgui::least(fade_point(rect.right, rect.bottom), painter.GetClipRectMax());
  if (hi.x <= lo.x || hi.y <= lo.y) return;
  painter.PushClipRect(lo, hi, false);
  body();
  painter.PopClipRect();
}

void polyline(ImDrawList& painter, const std::vector<Point>& points, widgets::Rgba colour, float width) {
  std::vector<ImVec2> drawn;
  drawn.reserve(points.size());
  for (const Point& p : points) drawn.push_back(fade_point(p.x, p.y));
  painter.AddPolyline(drawn.data(), static_cast<int>(drawn.size()), widgets::packed(colour), width);
}

// The hit area is a square reaching 11 pixels from p on each axis, not a circle. Without a hover
// position nothing is near.
bool near(const std::optional<scroll::Point>& hover, Point p) {
  return hover && std::abs(hover->x - p.x) <= 11.0F && std::abs(hover->y - p.y) <= 11.0F;
}

bool inside(const layout::Rect& r, Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

void handle(ImDrawList& painter, const layout::Rect& visible, Point p, bool large, bool strong, widgets::Rgba fill) {
  clipped(painter, visible, [&] {
    const float radius = large ? 6.0F : 4.5F;
    painter.AddCircleFilled(fade_point(p.x, p.y), radius, widgets::packed(fill));
    painter.AddCircle(fade_point(p.x, p.y), radius, theme::clip_ink(widgets::packed(fill), strong ? 255 : 215), 0, 1.5F);
  });
}

// The picked fade is this one, or the other side of the crossfade this fade is part of.
bool picked(const ClipPaint& context, const Clip& clip, bool fade_in) {
  if (!context.picked_fade) return false;
  const PickedFade& p = *context.picked_fade;
  if (p.clip == clip.id && p.fade_in == fade_in) return true;
  if (!in_crossfade(*context.track, clip, fade_in)) return false;
  const Neighbours near = neighbours(*context.track, clip);
  if (fade_in) return near.predecessor != nullptr && p.clip == near.predecessor->id && !p.fade_in;
  return near.successor != nullptr && p.clip == near.successor->id && p.fade_in;
}

}  // namespace

// Handles need the Smart tool and a track view that does not parse as an automation parameter,
// besides automation not being shown.
bool smart_handles(const ClipPaint& context, bool automation_shown) {
  return !automation_shown && context.session->edit.tool == davud_model::session::Tool::Smart &&
         !davud_model::automation::AutoParam::parse(context.track->view);
}

void draw_fades(const ClipPaint& context, const Clip& c, const ClipGeometry& g, const ClipLook& look,
                const FadePair& fades, const Clip* predecessor, bool automation_shown) {
  ImDrawList& painter = *context.painter;
  const layout::Rect& r = g.body;
  const layout::Rect& cv = g.visible;
  // In the vivid look a bright fill, with luma above 140, gets near-black curves because the grey
  // would be hard to see on it.
  const widgets::Rgba line =
      theme::VIVID_LOOK && luma(look.fill) > 140.0F ? widgets::Rgba{9, 9, 12, 190} : widgets::Rgba{150, 150, 150, 150};
  const bool smart = smart_handles(context, automation_shown);
  // Takes in the name strip too, unlike g.visible, so the fade edge lines can run the full height
  // of the clip.
  const layout::Rect body_in_lane{std::max(r.left, context.lane.left), std::max(r.top, context.lane.top),
                                  std::min(r.right, context.lane.right), std::min(r.bottom, context.lane.bottom)};
  const auto gesture = automation_shown ? std::nullopt : context.fade_gesture;

  for (const bool fade_in : {true, false}) {
    const Fade& fade = fade_in ? fades.first : fades.second;
    if (fade.len <= 0) continue;
    // A fade-in starts at the left edge and a fade-out ends at the right one. For a clip from 1000
    // to 5000, a fade-in of 500 covers 1000 to 1500 and a fade-out of 800 covers 4200 to 5000. The
    // saturating sums keep extreme positions from wrapping around.
    const float xs = fade_in ? r.left : x_at(context, davud_time::sat_sub(c.end(), fade.len));
    const float xe = fade_in ? x_at(context, davud_time::sat_add(c.start, fade.len)) : r.right;
    const float w = xe - xs;
    const bool crossing = in_crossfade(*context.track, c, fade_in);
    if (picked(context, c, fade_in)) {
      const ImVec2 lo = fade_point(std::max(xs, cv.left), std::max(g.content.top, cv.top));
      const ImVec2 hi = fade_point(std::min(xe, cv.right), std::min(g.content.bottom, cv.bottom));
      painter.AddRectFilled(lo, hi, widgets::packed({88, 88, 90, 128}));
      // Inset by half a pixel so the one-pixel outline stays inside the filled area.
      painter.AddRect(ImVec2(lo.x + 0.5F, lo.y + 0.5F), ImVec2(hi.x - 0.5F, hi.y - 0.5F),
                      widgets::packed(widgets::opaque(215, 215, 215)), 0.0F, 1.0F);
    }
    const std::uint32_t n = curve_segments(w, g.content.height(), context.pixels_per_point);
    clipped(painter, cv, [&] {
      polyline(painter, fade_curve_points(n, xs, xe, g.content, fade, fade_in), line, 1.5F);
    });
    // Crossfades are left out here, as their edges are drawn from the overlap further down.
    if (w >= 8.0F && !crossing) {
      const float x = fade_in ? xe - 0.5F : xs + 0.5F;
      clipped(painter, body_in_lane, [&] {
        painter.AddLine(fade_point(x, r.top), fade_point(x, r.bottom), widgets::packed(widgets::opaque(6, 7, 9)), 1.0F);
      });
    }
    const Point p = fade_control_position(fade, xs, xe, g.content);
    // On a crossfade a fade's own handle appears only with alt, while the shared centre handle
    // below needs alt to be off, so the two kinds are not shown together.
    if (!smart || w < 32.0F || !inside(cv, p) || (crossing && !context.alt)) continue;
    const auto* bend = gesture ? std::get_if<FadeBend>(&*gesture) : nullptr;
    // A running bend keeps its handle enlarged even when the pointer has moved off the point.
    const bool active = near(context.hover, p) ||
                        (bend != nullptr && bend->clip == c.id && bend->fade_in == fade_in);
    handle(painter, cv, p, active, active, look.fill);
  }

  if (predecessor == nullptr || predecessor->fade_out.len <= 0) return;
  const Clip& prior = *predecessor;
  // The same gesture is applied to the predecessor, so its curve over this clip follows the drag
  // too.
  const Fade fo = clip_preview_fades(prior, gesture).second;
  const std::int64_t prior_end = prior.end();
  const float os = x_at(context, davud_time::sat_sub(prior_end, fo.len));
  const float oe = x_at(context, prior_end);
  clipped(painter, cv, [&] {
    const std::uint32_t n = curve_segments(oe - os, g.content.height(), context.pixels_per_point);
    polyline(painter, fade_curve_points(n, os, oe, g.content, fo, false), line, 1.2F);
  });
  const bool audio_pair = c.audio_source().has_value() && prior.audio_source().has_value();
  const bool unlocked = !c.edit_locked && !c.time_locked && !prior.edit_locked && !prior.time_locked;
  // Only a partial overlap counts. With the prior clip at 0 to 1000 and this one at 800 to 2000,
  // the crossfade is 800 to 1000. A clip lying wholly within the other, or sharing its start or
  // end, gets no edges and no centre handle.
  const bool overlapping = prior.start < c.start && c.start < prior_end && prior_end < c.end();
  if (fades.first.len <= 0 || !audio_pair || !unlocked || !overlapping) return;
  const float xs = x_at(context, c.start);
  const float xe = oe;
  clipped(painter, body_in_lane, [&] {
    const ImU32 edge = widgets::packed(widgets::opaque(6, 7, 9));
    painter.AddLine(fade_point(xs + 0.75F, r.top), fade_point(xs + 0.75F, r.bottom), edge, 1.5F);
    painter.AddLine(fade_point(xe - 0.75F, r.top), fade_point(xe - 0.75F, r.bottom), edge, 1.5F);
  });
  if (!smart || context.alt || xe - xs < 32.0F) return;
  const Point p = crossfade_centre(xs, xe, g.content, fades.first, fo);
  if (!inside(cv, p)) return;
  const auto* bend = gesture ? std::get_if<CrossfadeBend>(&*gesture) : nullptr;
  // A crossfade bend is identified by its incoming clip, which is the one being drawn.
  const bool active = bend != nullptr && bend->incoming == c.id;
  const bool lit = active || near(context.hover, p);
  handle(painter, cv, p, lit, lit, look.fill);
}

}  // namespace davud_ui::edit_window::clips
