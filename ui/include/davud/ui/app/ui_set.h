#pragma once
// The "ui.set" command: changes settings from a JSON object whose members
// replace the document's members of the same keys. The whole document is
// read back; on any reading error the settings stay as they were.

#include <expected>
#include <string>

#include "davud/ui/ui_state.h"

namespace davud_ui::app::ui_set {

// Gives the changed document as a JSON value (keys in byte order). Members
// that are never stored (open editors, queues, ...) are kept; the undo
// depth stays within 1 to 64 and the layout revision at 2 or more.
std::expected<Json, std::string> set_ui_state(UiState& state, const Json& params);

}  // namespace davud_ui::app::ui_set
