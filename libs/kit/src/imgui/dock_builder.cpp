/*
 * Builds a dock layout by id through ImGui's DockBuilder: start the dockspace, split its nodes,
 * dock windows by name, then finish.
 */
#include "davud/kit/imgui/dock_builder.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

void start_dockspace(ImGuiID id, ImVec2 size) {
  // Removing the node first discards an earlier layout under this id.
  ImGui::DockBuilderRemoveNode(id);
  ImGui::DockBuilderAddNode(id, ImGuiDockNodeFlags_DockSpace);
  ImGui::DockBuilderSetNodeSize(id, size);
}

void split_dock_node(ImGuiID node, ImGuiDir side, float ratio, ImGuiID* on_side, ImGuiID* other) {
  ImGui::DockBuilderSplitNode(node, side, ratio, on_side, other);
}

void dock_window(const char* name, ImGuiID node) { ImGui::DockBuilderDockWindow(name, node); }

void finish_dockspace(ImGuiID id) { ImGui::DockBuilderFinish(id); }

}  // namespace davud_kit::imgui
