#pragma once
// Popups known by an id of the caller's own rather than by a label in the
// current id scope, so a menu opened from one place may be drawn from another.

#include <imgui.h>

namespace davud_kit::imgui {

void open_popup(ImGuiID id);
// Begins the popup when it is open; end it with ImGui::EndPopup().
bool begin_popup(ImGuiID id, ImGuiWindowFlags flags);
bool popup_open(ImGuiID id);
// Whether a modal popup is open (a dialog reads its own keys then).
bool modal_open();
// Closes the popup on top unless it is a modal one; true when one closed.
bool close_top_popup_unless_modal();

}  // namespace davud_kit::imgui
