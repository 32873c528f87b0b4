#pragma once
// The Layouts window: named snapshots of the settings document ("configurations")
// to add, put back and remove. A recall puts back the window layout and view
// choices; what belongs to the machine or the user rather than to a layout
// (recent projects, own keys, plug-in scan and guard lists, MIDI, controller,
// update and audio settings, theme, preferences window, undo level) stays.

#include <expected>
#include <string>

#include "davud/ui/ui_state.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::windows {

// Copies into `next` what a recall keeps from `current`, and keeps the window open.
void carry_over(const UiState& current, UiState& next);

// Puts a stored snapshot back and raises `prefs_save_requested`; on error
// nothing has changed.
std::expected<void, std::string> recall_configuration(AppCore& core, bool& prefs_save_requested, const Json& snapshot);

void configurations(AppCore& core, bool& prefs_save_requested, widgets::Kit& kit);

}  // namespace davud_ui::panels::windows
