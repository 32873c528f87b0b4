#pragma once
// Dear ImGui's own docking laid out by hand, the peer the kit's docking
// widget is measured against.

#include <imgui.h>

namespace davud_kit::imgui {

// The dock space of `id` starts afresh as one empty node of `size`.
void start_dockspace(ImGuiID id, ImVec2 size);
// Splits `node` in two, `ratio` of it on the side `side`.
void split_dock_node(ImGuiID node, ImGuiDir side, float ratio, ImGuiID* on_side, ImGuiID* other);
void dock_window(const char* name, ImGuiID node);
void finish_dockspace(ImGuiID id);

}  // namespace davud_kit::imgui
