#pragma once
// The list views of the main window's side panels: tracks with their groups,
// the clip sources, markers and the undo history. Each draws into the
// current drawing area and lets the user read, not yet edit.

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::panels::clips {
// One row per audio source of the project.
void clip_list(SoundApp& app);
}  // namespace davud_ui::panels::clips

#include "davud/ui/panels/history.h"
#include "davud/ui/panels/marker_list.h"
#include "davud/ui/panels/tracks.h"
