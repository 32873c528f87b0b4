#pragma once
// The Click and Count-In form: the click's and the count-in's rows, the row
// of the two click pitches shown as note names, and the one command that
// applies them all.

#include <optional>
#include <string>

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::dialogs {

// A MIDI note as its name and octave: rounded, kept within 0 to 127, 60 is "C3".
std::string note_name(double note);

// "setup.click_countoff" with every field of the form; both pitches rounded,
// numbers that are not finite as null.
Command click_command(const ClickCountIn& form);

// The row of the two pitch fields (first beat left, other beats right).
void click_notes(widgets::Kit& kit, double& accent_note, double& normal_note);

// Draws the form; the command when it is confirmed this frame.
std::optional<Command> click_form(widgets::Kit& kit, ClickCountIn& form, bool enter);

}  // namespace davud_ui::dialogs
