#pragma once
// The pointer on the edit window's track lanes, wired to the toolkit:
//
//   input::drive_gestures(host);   // once a frame, before the lanes draw
//   input::lane_interaction(host, track, lane, timeline);   // per lane, after it is painted
//
// `lane_interaction` turns the pointer over one lane into a cursor, hover
// marks, a picked fade, the start of the application's running gesture or a
// click's command; `drive_gestures` advances that gesture and commits it on
// the first frame with the buttons up.

#include "davud/model/track.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/state/edit_layout.h"

namespace davud_ui::edit_window::input {

void drive_gestures(const Host& host);
void lane_interaction(const Host& host, const davud_model::track::Track& track, const layout::Rect& lane,
                      const layout::Rect& timeline);

}  // namespace davud_ui::edit_window::input
