/*
 * Puts a window's background beneath the rest of its viewport while filling as few pixels as it
 * can. One function reads the current ImGui window's background as a rectangle, a rounding and a
 * packed colour; the other takes that together with the viewport's clear colour. Where the fill
 * would hide the whole viewport, its colour becomes the clear colour and at most the rounded
 * corners are drawn. The caller must therefore clear with the colour returned, not with the one it
 * passed in.
 */
#include "davud/ui/look/backdrop.h"

#include <imgui.h>

#include <cmath>
#include "davud/kit/imgui/windows.h"

namespace davud_ui::look {

namespace {

// Clamping before scaling keeps an out-of-range value from spilling into a neighbouring channel.
// 0.5 gives lround(127.5) = 128, and a NaN ends as 0 because fmax returns its other argument.
ImU32 packed(const std::array<float, 4>& c) {
  auto byte = [](float v) { return static_cast<ImU32>(std::lround(std::fmin(std::fmax(v, 0.0F), 1.0F) * 255.0F)); };
  return IM_COL32(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]));
}

std::array<float, 4> unpacked(ImU32 c) {
  auto at = [c](int shift) { return static_cast<float>((c >> shift) & 0xFFU) / 255.0F; };
  return {at(IM_COL32_R_SHIFT), at(IM_COL32_G_SHIFT), at(IM_COL32_B_SHIFT), at(IM_COL32_A_SHIFT)};
}

}  // namespace

std::optional<Backdrop> backdrop_of_current_window() {
  // A window of its own OS window paints its background whatever it is told.
  if (!davud_kit::imgui::current_window_paints_background()) return std::nullopt;
  // As the toolkit colours a window's background.
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_WindowBg);
  if ((fill & IM_COL32_A_MASK) == 0) return std::nullopt;
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  return Backdrop{{pos.x, pos.y + davud_kit::imgui::current_title_bar_height(), pos.x + size.x, pos.y + size.y},
                  davud_kit::imgui::current_window_rounding(),
                  fill};
}

std::array<float, 4> paint_backdrop(ImGuiViewport& viewport, const Backdrop& painted, std::array<float, 4> clear) {
  const struct {
    ImVec2 min, max;
    float rounding;
    ImU32 fill;
  } backdrop{ImVec2(painted.rect[0], painted.rect[1]), ImVec2(painted.rect[2], painted.rect[3]), painted.rounding,
             painted.fill};
  ImDrawList& under = *ImGui::GetBackgroundDrawList(&viewport);
  const ImVec2 lo = viewport.Pos;
  const ImVec2 hi(viewport.Pos.x + viewport.Size.x, viewport.Pos.y + viewport.Size.y);
  const bool covers = backdrop.min.x <= lo.x && backdrop.min.y <= lo.y && backdrop.max.x >= hi.x && backdrop.max.y >= hi.y;
  const bool opaque = ((backdrop.fill >> IM_COL32_A_SHIFT) & 0xFFU) == 0xFFU;
  // Swapping the fill for a clear needs all four conditions: shapes already in the list would show
  // over a clear but not under the fill, uncovered pixels must keep the old clear, and a
  // see-through fill or clear would blend differently.
  if (under.VtxBuffer.Size > 0 || !covers || !opaque || (clear[3] != 1.0F)) {
    under.AddRectFilled(backdrop.min, backdrop.max, backdrop.fill, backdrop.rounding, ImDrawFlags_RoundCornersAll);
    return clear;
  }
  if (backdrop.rounding > 0.0F) {
    // Each corner as it showed: the old clear, the rounded fill over it. Two
    // pixels beyond the radius hold the edge's soft fringe and the scissor's
    // rounding.
    const ImU32 old = packed(clear);
    const float r = backdrop.rounding + 2.0F;
    const float l = backdrop.min.x, t = backdrop.min.y, rr = backdrop.max.x, b = backdrop.max.y;
    const std::array<std::array<ImVec2, 2>, 4> corners{{{ImVec2(l, t), ImVec2(l + r, t + r)},
                                                        {ImVec2(rr - r, t), ImVec2(rr, t + r)},
                                                        {ImVec2(l, b - r), ImVec2(l + r, b)},
                                                        {ImVec2(rr - r, b - r), ImVec2(rr, b)}}};
    for (const auto& [from, to] : corners) {
      under.PushClipRect(from, to, false);
      under.AddRectFilled(from, to, old);
      // The whole rounded shape again, clipped to this square, so the curve matches the one drawn
      // when the clear colour is kept.
      under.AddRectFilled(backdrop.min, backdrop.max, backdrop.fill, backdrop.rounding, ImDrawFlags_RoundCornersAll);
      under.PopClipRect();
    }
  }
  return unpacked(backdrop.fill);
}

}  // namespace davud_ui::look
