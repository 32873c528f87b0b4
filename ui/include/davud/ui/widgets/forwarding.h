#pragma once
// Keys handed from a tool window's own OS window to the main window's
// shortcuts: a list in id memory that the main window takes in its next
// frame, and the text present while a shortcut is capturing the next key.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/kit/ui/kit.h"

namespace davud_ui::shortcuts {

// (key, modifiers) as the toolkit numbers them.
using ForwardedKey = std::pair<int, int>;

davud_kit::ui::Id forwarded_keys_id();
davud_kit::ui::Id taking_key_id();

// Appends the keys, in order, to the list waiting for the main window.
void forward(davud_kit::ui::Context& kit, const std::vector<ForwardedKey>& keys);
// Takes the waiting list out of id memory (empty when none).
std::vector<ForwardedKey> take_forwarded(davud_kit::ui::Context& kit);
// Marks the OS window `viewport` as one that deals with its own key presses
// in toolkit frame `frame` (handling them, or forwarding them), so that the
// main window leaves the presses alone while that window has the focus.
void keeps_own_keys(davud_kit::ui::Context& kit, unsigned viewport, int frame);
// Whether `viewport` was so marked in `frame` or the frame before.
bool keeps_own_keys_at(davud_kit::ui::Context& kit, unsigned viewport, int frame);
// The text kept while a shortcut is capturing the next key press.
std::optional<std::string> taking_key(davud_kit::ui::Context& kit);

}  // namespace davud_ui::shortcuts
