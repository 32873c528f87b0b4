#include "davud/ui/frame/escape_key.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "davud/ui/outside_menu/outside_menu.h"

namespace davud_ui::shortcuts {

namespace {

davud_kit::ui::Id taken_id() { return davud_kit::ui::derive(0, "davud.shortcuts.escape_taken"); }

// Drops Escape from the rest of this frame's input and from the held keys,
// so that no later reader sees it pressed (now or, while it is held, later).
void take_escape() {
  ImGuiKeyData* data = ImGui::GetKeyData(ImGuiKey_Escape);
  data->Down = false;
  data->DownDuration = -1.0F;
  data->DownDurationPrev = -1.0F;
}

}  // namespace

bool escape_to_front(davud_kit::ui::Context& kit) {
  if (!ImGui::GetCurrentContext() || !ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return false;
  bool closed = false;
  if (kit.memory().get<outside_menu::Open>(outside_menu::open_id())) {
    outside_menu::close(kit);
    closed = true;
  } else {
    const ImGuiContext& g = *GImGui;
    const int open = g.OpenPopupStack.Size;
    // A modal popup is a dialog of its own: it reads Escape itself.
    if (open > 0 && (g.OpenPopupStack.back().Window == nullptr ||
                     (g.OpenPopupStack.back().Window->Flags & ImGuiWindowFlags_Modal) == 0)) {
      ImGui::ClosePopupToLevel(open - 1, true);
      closed = true;
    }
  }
  if (!closed) return false;
  take_escape();
  kit.memory().insert(taken_id(), ImGui::GetFrameCount());
  return true;
}

bool escape_taken(davud_kit::ui::Context& kit) {
  return kit.memory().get<int>(taken_id()) == ImGui::GetFrameCount();
}

}  // namespace davud_ui::shortcuts
