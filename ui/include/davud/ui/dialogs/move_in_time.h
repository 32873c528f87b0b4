#pragma once
// The Move in Time form: the selected clips go earlier or later by an amount
// in milliseconds, seconds, beats, bars or samples. Musical amounts are
// measured through the tempo and meter maps from the start of the time
// selection.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "davud/model/session.h"
#include "davud/ui/dialogs/dialog.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::dialogs {

// The shift in samples (never negative): a negative or non-finite amount
// counts as 0; results beyond the 64-bit range saturate.
std::int64_t move_shift(const davud_model::session::Session& session, double amount, MoveUnit unit);

// "No clip is selected.", "1 clip goes 0.500 s later." or "3 clips go 1.000 s earlier.".
std::string move_summary(std::size_t clips, std::int64_t shift, std::uint32_t sample_rate, bool later);

// The "edit.shift" command; none while no clip would move.
std::optional<Command> move_command(std::size_t clips, std::int64_t shift, bool later);

// Draws the form and answers the command on confirmation.
std::optional<Command> move_form(AppCore& core, MoveInTime& form, bool enter);

}  // namespace davud_ui::dialogs
