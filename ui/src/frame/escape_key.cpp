#include "davud/ui/frame/escape_key.h"

#include <imgui.h>

#include "davud/kit/imgui/input.h"
#include "davud/kit/imgui/popups.h"
#include "davud/ui/outside_menu/outside_menu.h"

namespace davud_ui::shortcuts {

namespace {

davud_kit::ui::Id taken_id() { return davud_kit::ui::derive(0, "davud.shortcuts.escape_taken"); }

}  // namespace

bool escape_to_front(davud_kit::ui::Context& kit) {
  if (!ImGui::GetCurrentContext() || !ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return false;
  bool closed = false;
  if (kit.memory().get<outside_menu::Open>(outside_menu::open_id())) {
    outside_menu::close(kit);
    closed = true;
  } else {
    // A modal popup is a dialog of its own: it reads Escape itself.
    closed = davud_kit::imgui::close_top_popup_unless_modal();
  }
  if (!closed) return false;
  // No later reader sees Escape pressed, now or while it is held.
  davud_kit::imgui::take_key(ImGuiKey_Escape);
  kit.memory().insert(taken_id(), ImGui::GetFrameCount());
  return true;
}

bool escape_taken(davud_kit::ui::Context& kit) {
  return kit.memory().get<int>(taken_id()) == ImGui::GetFrameCount();
}

}  // namespace davud_ui::shortcuts
