#pragma once
// Where key presses become commands. Once per frame the main window hands
// its presses here (and those other windows forwarded); each one is offered,
// in a fixed order, to the audio editor, the user's own chords, the active
// key map's fixed keys, the engine commands' chords and the UI commands'
// chords, and the first that claims it wins.

#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/ui/records/shortcuts/chord.h"

namespace davud_ui {
struct AppCore;
class SoundApp;
}

namespace davud_ui::shortcuts {

struct Press {
  Key key = Key::Space;
  Modifiers modifiers;
  // The operating system repeats the key while it is held.
  bool repeat = false;
};

// Why presses are not handled this frame: a text field or dialog has the
// keys, the Preferences window or the welcome screen is up, or a key is being
// captured for a shortcut.
bool keys_held_back(const SoundApp& app, davud_kit::ui::Context& kit, bool text_focused);
// Runs one press through the order of precedence; false when nothing claimed it.
bool handle_press(SoundApp& app, const Press& press, bool apple);
// True on this thread while shortcuts are handled for an OS window other than
// the main window (the console's own window, loose fader, send and compressor
// windows).
inline thread_local bool AWAY = false;

// Whose the frame's own key presses are. All OS windows share one input
// queue: a window of its own handles them while it has the focus, and the
// main window then leaves them alone, so that a key runs its command once.
// `focused` is the OS window with the focus (0: none known), `self` the one
// being drawn, `handles_own` whether `focused` handles its own keys.
bool takes_window_presses(bool away, unsigned focused, unsigned self, bool handles_own);

// The frame's presses of the window being drawn, then, for the main window,
// the forwarded ones.
void handle(SoundApp& app, davud_kit::ui::Context& kit);
// `handle` with `AWAY` set for the call, from a window of its own.
void handle_away(SoundApp& app, davud_kit::ui::Context& kit);
// `handle` for the main window, in the kit context of the toolkit context being drawn.
void handle_main_window(SoundApp& app);
// The modifier flags of an ImGui modifier mask (Ctrl is also the command key here).
Modifiers modifiers_of(int imgui_mods);

// Whether the NoteGrid should get a key instead of the timeline.
bool piano_roll_has_pointer(const SoundApp& app);
bool roll_takes_delete(const SoundApp& app);
// Gives the keyboard to the NoteGrid (a press inside it) or back to the edit window (Escape).
void set_roll_focus(AppCore& core, bool on);

}  // namespace davud_ui::shortcuts
