#pragma once
// The list views of the main window's side panels: tracks with their groups,
// the clip sources, markers and the undo history. Each draws into the
// current drawing area and lets the user read, not yet edit.

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::panels::tracks {
// One row per track in display order, then the track groups.
void tracks_and_groups(SoundApp& app);
}  // namespace davud_ui::panels::tracks

namespace davud_ui::panels::clips {
// One row per audio source of the project.
void clip_list(SoundApp& app);
}  // namespace davud_ui::panels::clips

#include "davud/ui/panels/history.h"
#include "davud/ui/panels/marker_list.h"
