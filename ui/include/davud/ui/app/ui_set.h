#pragma once
// The "ui.set" reading: changes settings from a JSON object whose members
// replace the document's members of the same keys. The whole document is
// read back; on any reading error the settings stay as they were.

#include <expected>
#include <string>

#include "davud/ui/ui_state.h"

namespace davud_ui::app::ui_set {

// The settings with the parameters' members in place (a non-object replaces
// nothing), read back as a new record beside the current one. The audio
// editor's clip, the assistant queue and the splash request are not part of
// the stored form and come back at their defaults; the other members that are
// never stored (open send windows, offers, ...) are kept. The undo depth
// stays within 1 to 64 and the layout revision at 2 or more.
std::expected<UiState, std::string> merged_state(const UiState& state, const Json& params);

// `merged_state` put in place; gives the changed document as a JSON value.
std::expected<Json, std::string> set_ui_state(UiState& state, const Json& params);

}  // namespace davud_ui::app::ui_set
