/*
 * Draws a square panning field with a puck, speaker marks and a divergence ring, and under it
 * slider rows for divergence and, if asked, elevation. It keeps no state of its own: the caller
 * passes the current values in and gets back at most one edit, which it must store for the next
 * pass. Pointer input on the square is turned into an edit first, then the field is painted from
 * the updated values, and last come the rows, whose edit replaces one made in the square.
 */
#include "davud/ui/widgets/surround_panner.h"

#include <imgui.h>

#include <algorithm>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::widgets {

namespace {

Rgba panner_dim_text() { return themed(opaque(68, 70, 76), opaque(138, 144, 158)); }
Rgba panner_accent() { return themed(opaque(18, 108, 40), opaque(232, 236, 248)); }

ImVec2 panner_point(float x, float y) { return ImVec2(x, y); }

// One value row under the field; answers the row's value when the user set it.
std::optional<float> value_row(Kit& kit, float size, std::string_view name, float value, std::string_view tip) {
  // The name is part of the id, which keeps the rows of one panner apart.
  const Id id = davud_kit::ui::derive(region_id(), "panner_row", std::string(name));
  const Response r = allocate(kit, size, 11.0F, id, Sense::clicks_and_drags());
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float cy = r.rect.center_y();
  draw_text(painter, Family::Proportional, 8.0F, r.rect.left + 1.0F, cy, Anchor::LeftCenter, panner_dim_text(), name);
  // The bar is only 4 high and leaves 16 at the left for the name, but the whole row of 11 takes
  // the pointer.
  const Rect track{r.rect.left + 16.0F, cy - 2.0F, r.rect.right - 2.0F, cy + 2.0F};
  painter.AddRectFilled(panner_point(track.left, track.top), panner_point(track.right, track.bottom), packed(opaque(24, 26, 30)), 1.0F);
  painter.AddRectFilled(panner_point(track.left, track.top),
                        panner_point(track.left + std::clamp(value, 0.0F, 1.0F) * track.width(), track.bottom),
                        packed(panner_accent()), 1.0F);
  std::optional<float> out;
  if (r.dragged || r.clicked) {
    if (const auto p = davud_kit::ui::pointer()) {
      // With a track 100 wide, a pointer 25 past its left end gives 0.25, and one beyond either
      // end gives 0 or 1. The minimum of 1 avoids dividing by zero in a very narrow row.
      out = std::clamp((p->first - track.left) / std::max(track.width(), 1.0F), 0.0F, 1.0F);
    }
  }
  // Comes after the click branch because the second click also counts as a click; the reset must
  // win.
  if (r.double_clicked) out = 0.0F;
  tooltip(r, tip);
  announce(kit, id, davud_kit::ui::Role::Slider, tip, r.rect);
  return out;
}

}  // namespace

PannerEdit surround_panner(Kit& kit, float size, std::span<const PannerSpeaker> speakers, float x, float y,
                           float divergence, bool show_elevation, float elevation) {
  const Id id = davud_kit::ui::derive(region_id(), "surround_panner");
  // The rows line up under the square.
  ImGui::BeginGroup();
  const Response r = allocate(kit, size, size, id, Sense::clicks_and_drags());
  const float cx = r.rect.center_x();
  const float cy = r.rect.center_y();
  const float k = panner_half_width(size);
  PannerEdit edit;

  // Interaction first so the puck shows this frame's edit.
  const Modifiers mods = modifiers();
  // Tested first, since a double click is a click too and would otherwise place the puck under the
  // pointer.
  if (r.double_clicked) {
    edit.edit = PannerEdit::Position{0.0F, 1.0F};
  } else if (r.dragged && mods.alt) {
    // Screen y grows downwards, so dragging up raises the value: 50 up adds 0.5.
    divergence = std::clamp(divergence - 0.01F * r.drag_dy, 0.0F, 1.0F);
    // Alt only works with a drag; an Alt-click changes nothing, as the next branch excludes it.
    edit.edit = PannerEdit::Divergence{divergence};
  } else if ((r.dragged || r.clicked) && !mods.alt) {
    if (const auto p = davud_kit::ui::pointer()) {
      // Maps the inner square to -1..1 on both axes, with y flipped so that up is positive. With k
      // at 40, a pointer 20 right of and 40 above the centre gives (0.5, 1).
      x = std::clamp((p->first - cx) / k, -1.0F, 1.0F);
      y = std::clamp((cy - p->second) / k, -1.0F, 1.0F);
      edit.edit = PannerEdit::Position{x, y};
    }
  }

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // A wide divergence ring near an edge would spill over the rows below. The clip must be popped
  // before these are drawn, or they would be cut off.
  painter.PushClipRect(panner_point(r.rect.left - 1, r.rect.top - 1), panner_point(r.rect.right + 1, r.rect.bottom + 1), true);
  painter.AddRectFilled(panner_point(r.rect.left, r.rect.top), panner_point(r.rect.right, r.rect.bottom), packed(opaque(14, 18, 22)), 2.0F);
  painter.AddRect(panner_point(r.rect.left + 0.5F, r.rect.top + 0.5F), panner_point(r.rect.right - 0.5F, r.rect.bottom - 0.5F),
                  packed(opaque(70, 74, 80)), 2.0F, 1.0F);
  const ImU32 grid = packed(opaque(38, 44, 50));
  painter.AddLine(panner_point(cx - k, cy), panner_point(cx + k, cy), grid, 1.0F);
  painter.AddLine(panner_point(cx, cy + k), panner_point(cx, cy - k), grid, 1.0F);
  painter.AddRect(panner_point(cx - k, cy - k), panner_point(cx + k, cy + k), grid, 0.0F, 1.0F);
  painter.AddLine(panner_point(cx - 5, r.rect.top + 2), panner_point(cx + 5, r.rect.top + 2), packed(opaque(90, 110, 130)), 2.0F);
  for (const PannerSpeaker& s : speakers) {
    // Height speakers are drawn as small unlabelled rings, drawn in to 55 percent so they stay
    // apart from the floor speakers.
    if (s.height) {
      painter.AddCircle(panner_point(cx + 0.55F * k * s.x, cy - 0.55F * k * s.y), 2.5F, packed(opaque(150, 150, 170)), 0, 1.0F);
      continue;
    }
    const float sx = cx + k * s.x;
    const float sy = cy - k * s.y;
    painter.AddCircleFilled(panner_point(sx, sy), 3.0F, packed(opaque(170, 170, 176)));
    if (size >= 70.0F) {
      // Labels of speakers near an edge move inwards, towards the centre, so they stay inside the
      // square; those near the middle sit on their dot.
      float lx = sx;
      float ly = sy;
      if (s.x > 0.5F) lx -= 9.0F;
      if (s.x < -0.5F) lx += 9.0F;
      if (s.y > 0.5F) ly += 7.0F;
      if (s.y < -0.5F) ly -= 7.0F;
      draw_text(painter, Family::Proportional, 7.5F, lx, ly, Anchor::Center, panner_dim_text(), s.label);
    }
  }
  const float px = cx + k * x;
  const float py = cy - k * y;
  // The ring is the puck's radius of 5 plus the spread, so near zero it would merely coincide with
  // the puck. With k at 40 and divergence 0.5 its radius is 25.
  if (divergence > 0.01F) {
    painter.AddCircleFilled(panner_point(px, py), k * divergence + 5.0F, packed({9, 18, 25, 28}));
    painter.AddCircle(panner_point(px, py), k * divergence + 5.0F, packed(opaque(70, 130, 190)), 0, 1.0F);
  }
  painter.AddCircleFilled(panner_point(px, py), 5.0F, packed(panner_accent()));
  painter.AddCircle(panner_point(px, py), 5.0F, packed(black), 0, 1.0F);
  painter.PopClipRect();
  tooltip(r, i18n::tr("Surround pan: drag the puck \xC2\xB7 double-click: front centre \xC2\xB7 Alt-drag: divergence"));
  announce(kit, id, davud_kit::ui::Role::Slider, "Surround pan", r.rect);

  // Gets the divergence after any Alt-drag above, so the bar follows in the same pass.
  if (auto d = value_row(kit, size, "div", divergence, "Divergence (0 = point source)")) {
    edit.edit = PannerEdit::Divergence{*d};
  }
  if (show_elevation) {
    if (auto e = value_row(kit, size, "z", elevation, "Elevation (height speakers)")) {
      edit.edit = PannerEdit::Elevation{*e};
    }
  }
  ImGui::EndGroup();
  return edit;
}

}  // namespace davud_ui::widgets
