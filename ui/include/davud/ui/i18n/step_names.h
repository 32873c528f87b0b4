#pragma once
// The name an undo step is shown by. A step carries the label of the command
// that made it; a few labels are words of their submenu only ("Audio..." in
// File › Import, "Create..." in Edit › Fades) and, read alone in the history,
// the Undo item or the status line, say nothing of what was done: those steps
// are shown by the name the program gives the same command elsewhere.

#include <string_view>

namespace davud_ui::i18n {

// The English name of a step labelled `label`, to be translated like any
// other text: the label itself unless it reads only beside its menu.
std::string_view step_name(std::string_view label);

}  // namespace davud_ui::i18n
