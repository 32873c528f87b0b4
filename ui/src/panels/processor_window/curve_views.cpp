/*
 * Holds the drawing helpers shared by the processor views and the switch that picks a view for a
 * plugin slot. draw_view paints the panel background first and then hands the slot, the plugin's
 * description and the accent colour to the view for its kind. The filled curves go through two
 * steps: fill_mesh builds plain vertices and indices, which a caller may recolour, and paint_mesh
 * copies them into ImGui's draw list.
 */
#include "davud/ui/panels/processor_window/curve_views.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/ui/panels/processor_window/eq_view.h"
#include "davud/ui/panels/processor_window/level_views.h"
#include "davud/ui/panels/processor_window/shape_views.h"
#include "davud/ui/panels/processor_window/time_views.h"
#include "davud/ui/panels/processor_window/wave_views.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::plugins {

namespace {

ImVec2 at(float x, float y) { return ImVec2(x, y); }

}  // namespace

// Stored numbers outside 1 to 14 fall back to the EQ view, so the cast below sees only values in
// that range.
ViewKind view_kind(std::uint8_t stored) noexcept {
  if (stored < 1 || stored > 14) return ViewKind::Eq;
  return static_cast<ViewKind>(stored);
}

// The value stored in the insert wins, then the default from the plugin's description. An id known
// to neither reads as 0, so callers get a number without having to check.
float param_value(const davud_model::mixer::Insert& insert, const davud_dsp::PluginInfo& info, std::string_view id) {
  if (const auto stored = insert.params.find(std::string(id)); stored != insert.params.end()) return stored->second;
  if (const auto* described = info.param(id)) return described->default_value;
  return 0.0F;
}

// Looked up anew on each call, so the colours follow the theme in use at that moment.
ViewLook view_look() {
  return {widgets::themed({224, 226, 228, 255}, {11, 12, 15, 255}), widgets::themed({24, 25, 28, 255}, {228, 231, 238, 255}),
          widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}), widgets::themed({48, 49, 53, 179}, {97, 101, 111, 179})};
}

widgets::Rect inner_plot(const widgets::Rect& rect) {
  return {rect.left + 12.0F, rect.top + 14.0F, rect.right - 12.0F, rect.bottom - 14.0F};
}

void view_panel(ImDrawList& painter, const widgets::Rect& rect) {
  painter.AddRectFilled(at(rect.left, rect.top), at(rect.right, rect.bottom), widgets::packed(view_look().panel), 10.0F);
  // The half-point inset keeps a one-point border inside the rectangle instead of straddling its
  // edge.
  painter.AddRect(at(rect.left + 0.5F, rect.top + 0.5F), at(rect.right - 0.5F, rect.bottom - 0.5F),
                  widgets::packed(widgets::Rgba{10, 10, 10, 10}), 10.0F, 1.0F);
}

void view_readout(ImDrawList& painter, const widgets::Rect& rect, std::string_view text) {
  const auto [w, h] = widgets::text_size(widgets::Family::Monospace, 9.5F, text);
  (void)h;
  // The text is set from its left edge, so the measured width is taken off to end it 10 points
  // short of the right side.
  widgets::draw_text(painter, widgets::Family::Monospace, 9.5F, rect.right - 10.0F - w, rect.top + 8.0F,
                     widgets::Anchor::LeftTop, view_look().dim, text);
}

// Turns the chosen anchor into a left and top position using the measured text size. Text 40 wide
// and 10 high placed with Centre at (100, 50) starts at (80, 45).
void place_text(ImDrawList& painter, widgets::Family family, float size, float x, float y, TextPlace place,
                widgets::Rgba colour, std::string_view text) {
  const auto [w, h] = widgets::text_size(family, size, text);
  float left = x;
  float top = y;
  switch (place) {
    case TextPlace::LeftTop: break;
    case TextPlace::CentreTop: left = x - w / 2.0F; break;
    case TextPlace::RightTop: left = x - w; break;
    case TextPlace::LeftBottom: top = y - h; break;
    case TextPlace::RightMiddle: left = x - w; top = y - h / 2.0F; break;
    case TextPlace::Centre: left = x - w / 2.0F; top = y - h / 2.0F; break;
  }
  widgets::draw_text(painter, family, size, left, top, widgets::Anchor::LeftTop, colour, text);
}

void open_line(ImDrawList& painter, const Points& points, widgets::Rgba colour, float width) {
  // A line needs two points; shorter input draws nothing.
  if (points.size() < 2) return;
  std::vector<ImVec2> line;
  line.reserve(points.size());
  for (const auto& [x, y] : points) line.emplace_back(x, y);
  painter.AddPolyline(line.data(), static_cast<int>(line.size()), widgets::packed(colour), width);
}

void hairline(ImDrawList& painter, float x0, float y0, float x1, float y1, widgets::Rgba colour, float width) {
  painter.AddLine(ImVec2(x0, y0), ImVec2(x1, y1), widgets::packed(colour), width);
}

// Each point yields two vertices: the curve point at index 2i and its foot on the baseline at 2i +
// 1. eq_view relies on this order to recolour the curve side. N points give 2N vertices and 6(N -
// 1) indices, so three points make 6 vertices and 12 indices.
FillMesh fill_mesh(const std::vector<std::array<float, 2>>& points, float baseline_y, widgets::Rgba top,
                   widgets::Rgba bottom) {
  FillMesh mesh;
  mesh.vertices.reserve(points.size() * 2);
  for (const auto& [x, y] : points) {
    mesh.vertices.push_back({x, y, top});
    mesh.vertices.push_back({x, baseline_y, bottom});
  }
  // Written as i + 1 < size because size - 1 would wrap around for an empty list.
  for (std::uint32_t i = 0; i + 1 < points.size(); ++i) {
    const std::uint32_t a = 2 * i;
    // Two triangles fill the strip between neighbouring points: for the first pair they are 0, 1,
    // 2 and 1, 2, 3.
    mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 2, a + 1, a + 2, a + 3});
  }
  return mesh;
}

// Fewer than two points leave the mesh without indices, and nothing is drawn.
void paint_mesh(ImDrawList& painter, const FillMesh& mesh) {
  if (mesh.indices.empty()) return;
  // Sampling the font texture's white pixel leaves the vertex colours as they are, which gives the
  // smooth fade from curve to baseline.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // The reserved counts must match the writes below exactly, since the Prim calls write straight
  // into the reserved space.
  painter.PrimReserve(static_cast<int>(mesh.indices.size()), static_cast<int>(mesh.vertices.size()));
  // Read after PrimReserve, which may start a new vertex offset, and before the vertex writes,
  // which advance the counter. The mesh's own indices start at 0, so this base shifts them to
  // their place in the list.
  const auto base = static_cast<ImDrawIdx>(painter._VtxCurrentIdx);
  for (const auto& v : mesh.vertices) painter.PrimWriteVtx(ImVec2(v.x, v.y), uv, widgets::packed(v.colour));
  for (const std::uint32_t i : mesh.indices) painter.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

// Fills from 26% of the colour at the curve to 2% at the baseline, then strokes the curve over the
// fill so that its edge stays crisp.
void filled_line(ImDrawList& painter, std::vector<std::array<float, 2>> points, float baseline_y, widgets::Rgba colour) {
  paint_mesh(painter, fill_mesh(points, baseline_y, widgets::times(colour, 0.26F), widgets::times(colour, 0.02F)));
  // An all-zero colour would give an invisible stroke, so it is skipped.
  if (points.size() < 2 || (colour.r == 0 && colour.g == 0 && colour.b == 0 && colour.a == 0)) return;
  std::vector<ImVec2> line;
  line.reserve(points.size());
  for (const auto& [x, y] : points) line.emplace_back(x, y);
  painter.AddPolyline(line.data(), static_cast<int>(line.size()), widgets::packed(colour), 2.0F);
}

// The lower limit keeps small glyphs visible: a scale of 0.5 would give 0.8 and is raised to 1.1.
float power_stroke(float scale) noexcept { return std::max(1.6F * scale, 1.1F); }

// 25 points make 24 equal steps over 4.78 radians, which leaves 1.5 radians of the circle open. As
// y grows downwards on screen, the opening is centred at the top, where power_glyph draws its
// upright bar.
std::vector<std::array<float, 2>> power_arc(float cx, float cy, float scale) {
  std::vector<std::array<float, 2>> points;
  points.reserve(25);
  for (int i = 0; i < 25; ++i) {
    const float theta = -0.8207964F + static_cast<float>(i) * 4.7831855F / 24.0F;
    points.push_back({cx + 6.0F * scale * std::cos(theta), cy + 6.0F * scale * std::sin(theta)});
  }
  return points;
}

void power_glyph(ImDrawList& painter, float cx, float cy, float scale, widgets::Rgba colour) {
  const float w = power_stroke(scale);
  std::vector<ImVec2> arc;
  for (const auto& [x, y] : power_arc(cx, cy, scale)) arc.emplace_back(x, y);
  painter.AddPolyline(arc.data(), static_cast<int>(arc.size()), widgets::packed(colour), w);
  painter.AddLine(ImVec2(cx, cy - 7.5F * scale), ImVec2(cx, cy - 2.0F * scale), widgets::packed(colour), w);
}

// Returns true in the frame the cross is clicked; closing is left to the caller. The track and
// slot are part of the id, so the crosses of different slots keep separate click states.
bool small_corners(widgets::Kit& kit, const widgets::Rect& rect, std::string_view title, davud_model::TrackId track,
                   std::uint64_t slot) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  widgets::draw_text(painter, widgets::Family::Bold, 11.0F, rect.left + 14.0F, rect.top + 15.0F,
                     widgets::Anchor::LeftCenter, look.dim, title);
  const float cx = rect.right - 17.0F;
  const float cy = rect.top + 16.0F;
  // The clickable square is 22 points wide, larger than the cross of 7, so that it is easier to
  // hit.
  const widgets::Rect square{cx - 11.0F, cy - 11.0F, cx + 11.0F, cy + 11.0F};
  const auto id = davud_kit::ui::derive(widgets::region_id(), "small_eq_close", track.value, slot);
  const auto response = widgets::sense(kit, square, id, widgets::Sense::clicks());
  widgets::announce(kit, id, davud_kit::ui::Role::Button, "Close", square);
  if (response.hovered) painter.AddCircleFilled(at(cx, cy), 10.0F, widgets::packed(widgets::Rgba{20, 20, 20, 20}));
  const auto cross = widgets::packed(response.hovered ? look.ink : look.dim);
  painter.AddLine(at(cx - 3.5F, cy - 3.5F), at(cx + 3.5F, cy + 3.5F), cross, 1.3F);
  painter.AddLine(at(cx - 3.5F, cy + 3.5F), at(cx + 3.5F, cy - 3.5F), cross, 1.3F);
  return response.clicked;
}

void draw_view(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
               std::uint8_t kind, const widgets::Rect& rect, widgets::Rgba accent) {
  // The insert lives in this snapshot; a write below replaces the session but not this frame's view of it.
  const davud_engine::Snapshot frame_session = host.core.engine.snapshot();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  view_panel(painter, rect);
  // A slot without an insert still gets the empty panel, and the views below may rely on a valid
  // insert.
  if (slot.insert == nullptr) return;
  switch (view_kind(kind)) {
    case ViewKind::Eq:
      eq_view(host, kit, slot, info, rect, accent);
      return;
    case ViewKind::Dynamics:
      dynamics_view(host, slot, info, rect, accent);
      return;
    case ViewKind::Band:
      band_view(host.core, slot, info, rect, accent);
      return;
    case ViewKind::Decay:
      decay_view(host.core, slot, info, rect, accent);
      return;
    case ViewKind::Echo:
      echo_view(host.core, slot, info, rect, accent);
      return;
    case ViewKind::Sweep:
      sweep_view(host.core, slot, info, rect, accent);
      return;
    case ViewKind::Shaper:
      shaper_view(host.core, slot, info, rect, accent);
      return;
    case ViewKind::Tape:
      tape_view(host.core, slot, info, rect, accent);
      return;
    case ViewKind::Pitch:
      pitch_view(host.core, slot, info, rect, accent);
      return;
    case ViewKind::Tone:
      tone_view(host.core, slot, info, rect, accent);
      return;
    case ViewKind::Level:
      level_view(host.core, slot, info, rect, accent, true);
      return;
    // Shares its view with Level and differs in the final flag alone.
    case ViewKind::Polarity:
      level_view(host.core, slot, info, rect, accent, false);
      return;
    case ViewKind::LowCut:
      low_cut_view(host.core, slot, info, rect, accent);
      return;
    case ViewKind::Offset:
      offset_view(host.core, slot, info, rect, accent);
      return;
    case ViewKind::Envelope:
      envelope_view(host.core, slot, info, rect, accent);
      return;
  }
}

}  // namespace davud_ui::panels::plugins
