#pragma once
// What key handling shares with the windows that draw its keys' places: a
// press as the frame reads it, whose window's presses they are, the
// modifier flags of the toolkit's mask and which of the NoteGrid and the
// edit window has the keyboard. The frame's key pass (frame/shortcut_keys.h)
// runs the presses through their order of precedence.

#include "davud/kit/ui/kit.h"
#include "davud/ui/records/shortcuts/chord.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::shortcuts {

struct Press {
  Key key = Key::Space;
  Modifiers modifiers;
  // The operating system repeats the key while it is held.
  bool repeat = false;
};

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

// The modifier flags of an ImGui modifier mask (Ctrl is also the command key here).
Modifiers modifiers_of(int imgui_mods);

// Where the kit keeps whether the NoteGrid has the keyboard (true) or the edit window.
davud_kit::ui::Id roll_focus_id();
// Gives the keyboard to the NoteGrid (a press inside it) or back to the edit window (Escape).
void set_roll_focus(AppCore& core, bool on);

}  // namespace davud_ui::shortcuts
