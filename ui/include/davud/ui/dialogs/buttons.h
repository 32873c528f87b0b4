#pragma once
// The OK/Cancel row that ends every dialog form, and the cancel flag it
// leaves for the host.

#include <array>
#include <cstdint>
#include <string_view>

namespace davud_ui::dialogs {

// Draws the row (the action button at the right, "Cancel" left of it) and
// answers whether the form is carried out this frame: OK clicked or Enter
// pressed, OK enabled, and Cancel not clicked. A click on Cancel raises the
// "dlg_cancel" flag of the current window.
bool buttons_enabled(std::string_view label, bool enter, bool enabled);
// The same with OK always enabled.
bool buttons(std::string_view label, bool enter);

// A button with the look of "Cancel" (a form's other choices, as "Don't Save"); true when clicked.
bool neutral_button(std::string_view label);

// Raises the current window's "dlg_cancel" flag (forms with their own Cancel button).
void request_cancel();
// Reads and clears the current window's "dlg_cancel" flag.
bool take_cancel();

// The Cancel button's fill: the window colour moved 5 % toward white.
std::array<std::uint8_t, 3> cancel_fill(bool light);

}  // namespace davud_ui::dialogs
