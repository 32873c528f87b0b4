/*
 * Decides whether a window acts on key presses, turns ImGui's modifier bits into Modifiers, and
 * stores the roll focus flag in the toolkit's memory.
 */
#include "davud/ui/shortcuts/handle.h"

#include <imgui.h>

#include "davud/ui/app_core.h"

namespace davud_ui::shortcuts {

bool takes_window_presses(bool away, unsigned focused, unsigned self, bool handles_own) {
  // A focus of 0 is enough for a window that is not away, but never for one that is.
  if (away) return focused != 0 && focused == self;
  return focused == 0 || focused == self || !handles_own;
}

Modifiers modifiers_of(int imgui_mods) {
  Modifiers out;
  out.ctrl = (imgui_mods & ImGuiMod_Ctrl) != 0;
  out.command = out.ctrl;
  out.alt = (imgui_mods & ImGuiMod_Alt) != 0;
  out.shift = (imgui_mods & ImGuiMod_Shift) != 0;
  return out;
}

davud_kit::ui::Id roll_focus_id() { return davud_kit::ui::derive(0, "davud-midi-focus"); }

void set_roll_focus(AppCore& core, bool on) {
  if (!core.gui_context) return;
  core.gui_context->memory().insert(roll_focus_id(), on);
}

}  // namespace davud_ui::shortcuts
