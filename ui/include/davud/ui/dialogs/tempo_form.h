#pragma once
// The one-number forms: the BPM change at a position and the number prompt
// that several commands share. Each is a card with one row over a dragged
// number field, then the OK/Cancel row.

#include <optional>

#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::dialogs {

// The BPM field's range.
inline constexpr double kLowestBpm = 5.0;
inline constexpr double kHighestBpm = 1000.0;

std::optional<Command> tempo_form(widgets::Kit& kit, TempoChange& form, bool enter);
std::optional<Command> number_form(widgets::Kit& kit, NumberPrompt& form, bool enter);

}  // namespace davud_ui::dialogs
