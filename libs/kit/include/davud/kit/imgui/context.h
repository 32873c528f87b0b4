#pragma once
// What the program reads of a toolkit context, current or not.

#include <imgui.h>

namespace davud_kit::imgui {

// Its input side (what ImGui::GetIO() is while it is the current one).
ImGuiIO& io_of(ImGuiContext& context);
int frame_count(const ImGuiContext& context);
// Seconds the context has run, as its passes were told.
double time(const ImGuiContext& context);
// The main viewport, null before the context's first pass.
const ImGuiViewport* main_viewport(const ImGuiContext& context);
// The widest texture its renderer takes, 0 when it did not say.
int max_texture_width(const ImGuiContext& context);
bool app_focus_lost(const ImGuiContext& context);

}  // namespace davud_kit::imgui
