/*
 * Paints the header's two mirrored runs of vent slots and the violet-to-cyan brand gradient. vents
 * takes its measurements from vent_layout and its three shades from vent_colours, while
 * gradient_rect colours its shape vertex by vertex through gradient_at. Nothing is kept between
 * calls.
 */
#include "davud/ui/brand/bars.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace davud_ui::brand {

namespace {

constexpr float kGap = 17.0F;       // half the gap at the bar's centre
constexpr float kPitch = 6.0F;      // from one slot to the next
constexpr float kSlot = 2.5F;       // a slot's width
constexpr float kRightEdge = 28.0F;  // kept free at the bar's right end

// The added half turns the cast's truncation into rounding, and the clamp stops values from
// wrapping past 0 or 255.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5F, 0.0F, 255.0F)); }

widgets::Rgba scaled(widgets::Rgba c, float k, float add) {
  return {channel(static_cast<float>(c.r) * k + add), channel(static_cast<float>(c.g) * k + add),
          channel(static_cast<float>(c.b) * k + add), 255};
}

void fill(ImDrawList& painter, float x0, float y0, float x1, float y1, widgets::Rgba colour) {
  painter.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), widgets::packed(colour), 1.0F);
}

}  // namespace

std::optional<VentLayout> vent_layout(const Rect& rect, float left_limit) {
  const float cx = rect.center_x();
  const float left_room = cx - kGap - left_limit;
  // Both runs get the smaller side's room, so they stay symmetrical about the centre.
  const float right_room = rect.right - kRightEdge - cx - kGap;
  float room = right_room < left_room ? right_room : left_room;
  room = std::min(room, 300.0F);
  // A room that is not a number paints nothing, as a short one does.
  if (!(room >= 90.0F)) return std::nullopt;
  VentLayout layout;
  // A room of 200 gives 33 slots a side. The limits 15 and 50 match the 90 and 300 above at 6 per
  // slot.
  layout.count = std::clamp(static_cast<int>(std::floor(room / kPitch)), 15, 50);
  const float h = std::clamp(0.34F * rect.height(), 10.0F, 18.0F);
  layout.top = rect.center_y() - h / 2.0F;
  layout.bottom = layout.top + h;
  // Counts back from the gap so that the last slot's right edge lands exactly 17 left of the
  // centre.
  layout.left_start = cx - kGap - kSlot - kPitch * static_cast<float>(layout.count - 1);
  layout.right_start = cx + kGap;
  return layout;
}

VentColours vent_colours() {
  const widgets::Rgba base = widgets::themed(widgets::opaque(204, 206, 210), widgets::opaque(12, 13, 16));
  // From 204 the slot becomes 118 and the highlight 207; 0.945 with 14.025 added mixes in 5.5
  // percent white.
  return {base, scaled(base, 0.58F, 0.0F), scaled(base, 0.945F, 14.025F)};
}

void vents(ImDrawList& painter, const Rect& rect, float left_limit) {
  const auto layout = vent_layout(rect, left_limit);
  if (!layout) return;
  const VentColours colours = vent_colours();
  for (const float start : {layout->left_start, layout->right_start}) {
    for (int i = 0; i < layout->count; ++i) {
      const float x = start + kPitch * static_cast<float>(i);
      // The highlight goes first, slightly right and down; the slot then covers all but a thin
      // edge of it.
      fill(painter, x + 0.8F, layout->top + 0.6F, x + 3.3F, layout->bottom + 0.6F, colours.highlight);
      fill(painter, x, layout->top, x + kSlot, layout->bottom, colours.slot);
    }
  }
}

widgets::Rgba gradient_at(float t) {
  constexpr float start[3] = {146, 92, 255};
  constexpr float middle[3] = {104, 124, 255};
  constexpr float end[3] = {52, 204, 255};
  // NaN would pass through clamp, so it is sent to the start colour. At t = 0.25 the result is
  // halfway to the middle colour: 125, 108, 255.
  const float c = std::isnan(t) ? 0.0F : std::clamp(t, 0.0F, 1.0F);
  const float* from = c < 0.5F ? start : middle;
  const float* to = c < 0.5F ? middle : end;
  const float s = c < 0.5F ? 2.0F * c : 2.0F * (c - 0.5F);
  auto at = [&](int i) { return channel(from[i] + (to[i] - from[i]) * s); };
  return {at(0), at(1), at(2), 255};
}

void gradient_rect(ImDrawList& painter, const Rect& rect, float corner_radius, float opacity) {
  // Marks where this shape's vertices begin, so that earlier drawing keeps its colours.
  const int first = painter.VtxBuffer.Size;
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), IM_COL32_WHITE,
                        static_cast<float>(widgets::corner(corner_radius)));
  // The gradient runs diagonally: in a 100 by 50 rectangle the top right corner gets 100 / 150,
  // about 0.67. The minimum of 1 avoids dividing by zero.
  const float span = std::max(rect.width() + rect.height(), 1.0F);
  for (int i = first; i < painter.VtxBuffer.Size; ++i) {
    ImDrawVert& v = painter.VtxBuffer[i];
    const float t = std::clamp(((v.pos.x - rect.left) + (v.pos.y - rect.top)) / span, 0.0F, 1.0F);
    // The white fill's alpha holds the edge smoothing, so it is carried over into the new colour.
    const auto coverage = static_cast<float>(v.col >> 24);
    v.col = widgets::packed(widgets::times(gradient_at(t), coverage / 255.0F * opacity));
  }
}

}  // namespace davud_ui::brand
