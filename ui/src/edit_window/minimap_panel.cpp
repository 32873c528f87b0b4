/*
 * Hosts the minimap strip in a borderless child window and keeps its cache in the id memory, where
 * the panel and cached_content_end share it. The panel returns the height it used, so the caller
 * can subtract it from the layout.
 */
#include "davud/ui/edit_window/minimap_panel.h"

#include <memory>

#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/edit_window/minimap.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::edit_window {

namespace {

// The runs and the content end survive from frame to frame; the cache
// itself checks the document generation and the strip's size.
minimap::MinimapCache& cache_of(AppCore& core) {
  const davud_kit::ui::Id key = davud_kit::ui::derive(0, "minimap_runs");
  auto& memory = id_memory(core);
  // The memory holds a shared pointer, so the cache object keeps its address between frames. On
  // the first call there is no entry, and an empty one is created and stored.
  auto cache = memory.get<std::shared_ptr<minimap::MinimapCache>>(key).value_or(nullptr);
  if (!cache) {
    cache = std::make_shared<minimap::MinimapCache>();
    memory.insert(key, cache);
  }
  return *cache;
}

}  // namespace

std::int64_t cached_content_end(AppCore& core) {
  return minimap::content_end(core.engine, cache_of(core));
}

float minimap_panel(const Host& host) {
  // Returns before any ImGui call, so a hidden strip takes neither height nor spacing.
  if (!host.core().state.show_minimap) return 0.0F;
  minimap::MinimapCache& cache = cache_of(host.core());
  const widgets::Rgba fill = widgets::themed(widgets::opaque(198, 200, 204), widgets::opaque(10, 11, 13));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(widgets::packed(fill)));
  // Padding and background are read when the child begins, so both must be pushed before
  // BeginChild.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  if (ImGui::BeginChild("minimap", ImVec2(0.0F, kMinimapHeight), ImGuiChildFlags_None,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    minimap::minimap(host.core().engine, host.edit_layout.timeline, cache,
                     layout::Rect{at.x, at.y, at.x + size.x, at.y + size.y});
  }
  // ImGui requires EndChild whatever BeginChild returned, so it stands outside the if.
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  // Includes the item spacing ImGui adds below the child.
  return kMinimapHeight + ImGui::GetStyle().ItemSpacing.y;
}

}  // namespace davud_ui::edit_window
