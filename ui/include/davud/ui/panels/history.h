#pragma once
// The Undo History panel: the project's undo and redo steps as one timeline
// from the state it was opened in to the furthest redo, where the project is
// now, two keys for one step back or forward, and any step reached with one
// click by running edit.undo or edit.redo as often as needed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::history {

// "1 step", "N steps", followed by " · M undone" while there are redo steps.
std::string summary(std::size_t undo_count, std::size_t redo_count);

// How row `i` of a timeline with `undo_count` done steps reads to a screen
// reader: where the project is, going back, or redoing up to it.
std::string row_name(std::size_t i, std::size_t undo_count, std::string_view label);

// Runs edit.undo |steps| times (steps < 0) or edit.redo steps times; every
// repetition is tried, whatever the one before it answered.
void travel(AppCore& core, std::int64_t steps);

// One large key: the turn arrow, the title and the step it would undo or
// redo ("Nothing" and disabled without one); true when clicked.
bool turn_key(float width, std::string_view title, const std::optional<std::string>& detail, bool undo);

// The panel's body, drawn in the current window.
void undo_history(AppCore& core);

}  // namespace davud_ui::panels::history
