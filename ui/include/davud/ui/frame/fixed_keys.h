#pragma once
// The default key map's fixed keys: Space, the arrows, digits, tool letters
// and the other keys that work without appearing in any command table.

#include <cstdint>
#include <string>

#include "davud/ui/records/shortcuts/chord.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::shortcuts {

// True when the press was used (also when the command it ran failed).
bool fixed(SoundApp& app, Key key, const Modifiers& modifiers, bool apple);
// The key's name read as a whole decimal number (a leading "+" allowed); 0 otherwise.
std::uint8_t digit(Key key);
// "relative_grid" or "grid": the grid mode the mode keys step to.
std::string grid_mode(const SoundApp& app);
// Runs "edit.mode" for ripple, free_move, place_at or the grid mode.
void mode_key(SoundApp& app, std::string_view mode);
// Moves or extends the edit selection by ten screen points or to the grid.
void move_cursor(SoundApp& app, bool right, bool extend, bool to_grid);
// Sets the selected (or all) tracks to the smallest or tallest height, or back to "3".
void toggle_height(SoundApp& app, bool tallest);
// Clears what is selected; false when nothing was.
bool delete_selection(SoundApp& app);

}  // namespace davud_ui::shortcuts
