#pragma once
// Delete and Backspace on a picked object of the edit window: the fade or
// the automation breakpoint the last lane click picked becomes one command.
// Each call empties its pick first, so a pick serves one key press at most;
// true when a command was run (even one that failed: its error is already
// in the status line), false when nothing was picked or the picked object
// is gone, and the key then goes on to deleting the selection.

#include <optional>

#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/app/gesture_host.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/edit_window/lane_input.h"

namespace davud_ui::edit_window::input {

bool remove_picked_fade(GestureHost& host, std::optional<PickedFade>& pick);
bool remove_picked_point(GestureHost& host, std::optional<drag::PickedPoint>& pick);

// The key's order: the re-time tool's picked points, the breakpoint, the fade.
bool remove_picked(const Host& host);

}  // namespace davud_ui::edit_window::input
