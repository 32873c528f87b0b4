#pragma once
// The enabled predicates shared by the command families. Each only reads the
// engine and answers success or the reason the command cannot run now.
// (`always` is declared with the table in command.h.)

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd {

// The session has a track; else "the project has no tracks".
Availability has_tracks(const Engine& engine);
// A track or a clip is selected; else "nothing is selected".
Availability has_selection(const Engine& engine);
// Tracks selected with a non-empty edit selection, or a clip selected; else
// "make an edit selection first".
Availability has_range(const Engine& engine);
// Copied track material on the clipboard; else "the clipboard is empty".
Availability has_clipboard(const Engine& engine);
// The undo list is not empty; else "nothing to undo".
Availability can_undo(const Engine& engine);
// The redo list is not empty; else "nothing to redo".
Availability can_redo(const Engine& engine);

}  // namespace davud_engine::cmd
