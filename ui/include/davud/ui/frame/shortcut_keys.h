#pragma once
// Where key presses become commands. Once per frame the main window hands
// its presses here (and those other windows forwarded); each one is offered,
// in a fixed order, to the audio editor, the user's own chords, the active
// key map's fixed keys, the engine commands' chords and the UI commands'
// chords, and the first that claims it wins.

#include "davud/kit/ui/kit.h"
#include "davud/ui/shortcuts/handle.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::shortcuts {

// Why presses are not handled this frame: a text field or dialog has the
// keys, the Preferences window or the welcome screen is up, or a key is being
// captured for a shortcut.
bool keys_held_back(const SoundApp& app, davud_kit::ui::Context& kit, bool text_focused);
// Runs one press through the order of precedence; false when nothing claimed it.
bool handle_press(SoundApp& app, const Press& press, bool apple);

// The frame's presses of the window being drawn, then, for the main window,
// the forwarded ones.
void handle(SoundApp& app, davud_kit::ui::Context& kit);
// `handle` with `AWAY` set for the call, from a window of its own.
void handle_away(SoundApp& app, davud_kit::ui::Context& kit);
// `handle` for the main window, in the kit context of the toolkit context being drawn.
void handle_main_window(SoundApp& app);

// Whether the NoteGrid should get a key instead of the timeline.
bool piano_roll_has_pointer(const SoundApp& app);
bool roll_takes_delete(const SoundApp& app);

}  // namespace davud_ui::shortcuts
