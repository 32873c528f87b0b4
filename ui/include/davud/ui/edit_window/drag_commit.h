#pragma once
// Ending the running gesture on the frame the pointer buttons are released:
// the gesture is taken out of the slot (also when its commit fails) and turned
// into one command with its own undo step (a selection, a clip move, a trim,
// a fade, a crossfade change, a locate, a zoom, a new MIDI clip), or, for a
// pencil stroke, one merged undo step. Breakpoint and bend drags made their
// edits live and commit nothing.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/app/gesture_host.h"
#include "davud/ui/state/edit_scroll.h"

namespace davud_ui::edit_window::drag {

// Called by drive_drag; `session` is the frame's snapshot.
void finish_drag(GestureHost& host, GestureState& state, const davud_model::session::Session& session,
                 float lanes_left, float lanes_right, std::optional<scroll::Point> pointer, bool alt_held);

// A placement's command: "edit.move_clips" or "edit.trim_clip" with its
// parameters; none when nothing would change.
using CommandCall = std::pair<std::string_view, nlohmann::ordered_json>;
std::optional<CommandCall> placement_command(const MovePlacement& placement,
                                             const davud_model::session::Session& session);
std::optional<CommandCall> placement_command(const TrimPlacement& placement,
                                             const davud_model::session::Session& session);
// The move of the clips by delta (onto `track` when to_another_track); none
// when no clip can move.
std::optional<MovePlacement> move_placement(const davud_model::session::Session& session,
                                            const std::vector<davud_model::ClipId>& clips, bool to_another_track,
                                            davud_model::TrackId track, std::int64_t delta);

// A trim as a placement; grouped trims take their group mates along.
void trim_clip(GestureHost& host, davud_model::ClipId clip, std::int64_t at, bool start_side, bool grouped);

// One point of a pencil stroke: where it was drawn and what it sets.
struct StrokePoint {
  float x = 0.0F;
  float y = 0.0F;
  std::int64_t time = 0;
  float value = 0.0F;
};
// Drops points within 1.5 points of the line between the kept ones (on
// screen), keeping the first and the last; (time, value) pairs in order.
std::vector<std::pair<std::int64_t, float>> simplified_stroke(const std::vector<StrokePoint>& points);

}  // namespace davud_ui::edit_window::drag
