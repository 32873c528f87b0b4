#pragma once
// The small window at the main window's bottom right corner that shows a long
// job running in the background: a turning spinner and one line of text,
// drawn over the panels without taking focus or keys.

#include <string>

namespace davud_ui::jobs {

// Shows the corner window named `id` for this frame with `text` after the spinner.
void show_corner_progress(const char* id, const std::string& text);

}  // namespace davud_ui::jobs
