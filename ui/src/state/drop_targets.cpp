/*
 * Regions of the window are announced as drop targets while they are drawn, and a dropped file is
 * later matched against that list to find its track. The list keeps the order of the announcements
 * and the lookup walks it backwards, so where two regions overlap, the one announced last gets the
 * file.
 */
#include "davud/ui/state/drop_targets.h"

#include <imgui.h>

#include "davud/ui/widgets/colours.h"

namespace davud_ui::panels::sampler_window {

bool drop_target(std::vector<DropTarget>& announced, const std::optional<std::array<float, 2>>& file_hover,
                 const widgets::Rect& rect, davud_model::TrackId track) {
  // Announced even while no file hovers, so the list does not depend on the hover state.
  announced.push_back({rect, track});
  if (!file_hover) return false;
  const auto [x, y] = *file_hover;
  if (x < rect.left || x > rect.right || y < rect.top || y > rect.bottom) return false;
  // A 2-point outline inside the edge, over everything else of the window.
  ImDrawList& painter = *ImGui::GetForegroundDrawList(ImGui::GetMainViewport());
  const auto colour = widgets::themed(widgets::opaque(62, 116, 180), widgets::opaque(120, 126, 255));
  painter.AddRect(ImVec2(rect.left + 1.0F, rect.top + 1.0F), ImVec2(rect.right - 1.0F, rect.bottom - 1.0F),
                  widgets::packed(colour), 2.0F, 2.0F);
  return true;
}

std::optional<davud_model::TrackId> drop_track(std::span<const DropTarget> targets,
                                               std::optional<std::array<float, 2>> at,
                                               std::span<const davud_model::TrackId> open_samplers) {
  if (!at) {
    // Without a position the track is only clear when exactly one sampler is open; with none or
    // several there is no answer.
    if (open_samplers.size() == 1) return open_samplers.front();
    return std::nullopt;
  }
  const auto [x, y] = *at;
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    const auto& r = it->rect;
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return it->track;
  }
  return std::nullopt;
}

}  // namespace davud_ui::panels::sampler_window
