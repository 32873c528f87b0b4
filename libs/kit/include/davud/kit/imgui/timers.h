#pragma once
// What the toolkit will change by itself, with no input: a caret that
// blinks, a tooltip whose delay runs out, a window measured this pass and
// shown in the next. A loop idle between input events wakes for them.

#include <optional>

namespace davud_kit::imgui {

// Seconds until a focused text field's caret next shows or hides.
double until_caret_blinks();
// Seconds until a tooltip waiting for the pointer to rest on its item (and
// for its delay) is due, when one is.
std::optional<double> until_hover_delay_ends();
// Whether a window that appeared this pass was kept hidden for it (a
// tooltip or a popup is measured in its first pass and shown in the next).
// Windows kept hidden pass after pass (a dock's other tabs) do not count.
bool window_shows_next_frame();

}  // namespace davud_kit::imgui
