#pragma once
// The edit-tools box (Quick Zoom, seven tool keys, the Multi Tool bar, four
// zoom keys) and the re-time box (three re-time tools, four re-time actions).

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/model/edit_state.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::toolbar {

// "Zoom", "Trim", "Select", "Move", ... (English; translated when shown).
std::string_view tool_label(davud_model::session::Tool tool);
// The id sent with `edit.tool`: "zoom", "hand_tool", "smart", ...
std::string_view tool_id(davud_model::session::Tool tool);
// The key text of a tool under a key-map flavour ("F8", "T, H"); empty for the re-time tools.
std::string_view tool_key(davud_model::session::Tool tool, keymap::Keymap flavour);
// The translated label, then " (", the key text and ")".
std::string tool_hover(davud_model::session::Tool tool, keymap::Keymap flavour);
// Whether a tool key shows selected: its own tool, and Trim, Select and Move under the Multi Tool.
bool tool_key_selected(davud_model::session::Tool key, davud_model::session::Tool current);

// The zoom row: icon, hover text under a flavour, command and parameters.
struct ZoomKey {
  std::string_view icon;
  std::string hover;
  std::string_view command;
  nlohmann::ordered_json params;
};
// "fit" carries no width: the command runner adds the timeline's own.
ZoomKey zoom_key(std::size_t index, keymap::Keymap flavour);

// The edit-tools box contents in the current region; `box_top` is the box's
// top edge, `timeline` the edit window's timeline (Quick Zoom keeps its edges).
void tools(AppCore& core, davud_kit::ui::Context& kit, davud_model::session::Tool current, float box_top,
           widgets::Rgba accent, widgets::Rgba idle_bar, const edit_window::layout::Rect& timeline);
// The re-time box contents in the current region.
void retime_tools(AppCore& core, davud_kit::ui::Context& kit, davud_model::session::Tool current);

}  // namespace davud_ui::toolbar
