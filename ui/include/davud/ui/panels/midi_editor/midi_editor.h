#pragma once
// The NoteGrid: the docked MIDI note editor with its piano keys, lane,
// toolbar and Articulations window, and the clip every MIDI window edits and
// the preview notes they sound. All of it runs on the UI thread and changes
// the document only through named commands.

#include <cstdint>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"
#include "davud/model/ids.h"
#include "davud/ui/app_core.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/panels/midi_editor/view.h"
#include "davud/ui/synthetic_input.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui {
class Window;
}

namespace davud_ui::panels::midi_editor {

// What the MIDI windows use of the application besides its core: their own
// state, the wheel zoom scripted for this frame, whether a dialog is up
// (Escape is then the dialog's) and whether Delete is the NoteGrid's now.
struct Host {
  AppCore& core;
  MidiEditorState& editor;
  const synthetic::Feed& synthetic;
  std::function<bool()> dialog_pending;
  std::function<bool()> roll_takes_delete;
};

// The clip the MIDI windows edit, from the edit selection: the first selected
// MIDI clip, else the clip at the selection on a selected MIDI track, else
// the first clip of a selected MIDI track. Allocates nothing.
std::optional<davud_model::ClipId> target_clip(const davud_model::session::Session& session);
std::optional<davud_model::ClipId> target_clip(const AppCore& core);

// Starts (or keeps) the preview note of `pitch` (clamped to 0..127) on the
// track's instrument; ends the one sounding before.
void audition(const Host& host, davud_model::TrackId track, int pitch, std::uint8_t velocity, double now);
// Ends the preview note once the button is up and 0.16 s have passed since it
// began; true when a later frame must look again (a repaint in 30 ms).
bool audition_tick(const Host& host, bool button_down, double now);
// The same with the toolkit's input state of the current frame; asks the
// window for a repaint after 30 ms while a released note waits.
void audition_tick(const Host& host, Window& window);
// Ends the sounding preview note at once.
void audition_stop(const Host& host);
// Whether the NoteGrid selects its notes on Cmd+A at this pointer position:
// the point lies on the note grid drawn in this toolkit frame or the one before.
bool takes_select_all(const Host& host, float x, float y, int frame);

// Draws and runs the editor for one frame inside `area`.
void show(const Host& host, const davud_kit::layout::Rect& area);
// The same in the whole content region of the current window.
void show(const Host& host);

// What the control server reports of the editor: where it was drawn, the
// clip it shows, its view and selection; rectangles in the main window's points.
nlohmann::ordered_json report(const Host& host);

// The quick actions in the header strip, over `header`, for the target clip.
void midi_toolbar(const Host& host, const davud_kit::layout::Rect& header, davud_model::ClipId clip);

// The Articulations window, while its working list is open.
void articulations_window(const Host& host, davud_kit::ui::Context& kit);

}  // namespace davud_ui::panels::midi_editor
