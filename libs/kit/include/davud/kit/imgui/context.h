#pragma once
// What the program reads of a toolkit context, current or not.

#include <imgui.h>

#include <memory>
#include <string_view>
#include <vector>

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

// Whether its font atlas goes with it (one it was not given to share).
bool owns_atlas(const ImGuiContext& context);
// Keeps `held` until the context is destroyed, when its own atlas is gone
// already: what the atlas reads where it lies. A later call of the same
// `name` lets go of what the earlier one kept.
void hold_until_destroyed(ImGuiContext& context, std::string_view name, std::vector<std::shared_ptr<const void>> held);

}  // namespace davud_kit::imgui
