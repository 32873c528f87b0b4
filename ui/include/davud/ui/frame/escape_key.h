#pragma once
// Escape belongs to the thing in front: an open outside menu, else the
// innermost open menu or popup, closes and keeps the press, so the dialog,
// palette or window beneath does not also close on it. The press is taken
// from the frame's input whichever of the program's OS windows has the focus.

#include "davud/kit/ui/kit.h"

namespace davud_ui::shortcuts {

// Once per frame, before anything reads the keys. True when an Escape press
// of this frame closed a menu or popup.
bool escape_to_front(davud_kit::ui::Context& kit);
// Whether `escape_to_front` took this frame's Escape press.
bool escape_taken(davud_kit::ui::Context& kit);

}  // namespace davud_ui::shortcuts
