#pragma once
// The MIDI Event List: the notes of the MIDI clip the note editors work on,
// one row per note, with the velocity to drag and a button to delete.
// A velocity drag is one undo step.

#include <optional>
#include <string>

#include "davud/model/ids.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}
namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::windows {

// "C3" for pitch 60, "C-2" for 0, "G8" for 127.
std::string note_name(int pitch);

// The first selected clip that is MIDI, else the first MIDI clip of a
// selected track's active clip set.
std::optional<davud_model::ClipId> midi_target_clip(const davud_model::session::Session& session);

void event_list(AppCore& core, widgets::Kit& kit);

}  // namespace davud_ui::panels::windows
