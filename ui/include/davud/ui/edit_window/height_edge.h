#pragma once
// Two drags of a track header that change the track list's geometry: the
// bottom edge sets the height (snapping to the presets unless Ctrl is held;
// Alt widens it to other tracks) as one undo step per drag, and the name
// plate moves the track to the place under the pointer on release. The
// header widget gathers the pointer; these functions hold the rules.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/model/track_height.h"
#include "davud/ui/app/gesture_host.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/selection/track_select.h"

namespace davud_ui::edit_window::header {

using davud_model::TrackId;
using davud_model::session::Session;
using davud_model::track::TrackHeight;
using Rows = std::vector<std::pair<TrackId, layout::Rect>>;

// The edge: 4 points inside the header's bottom and 2 below it.
layout::Rect height_edge_rect(const layout::Rect& header) noexcept;

// A dragged height h: with Ctrl free (16..440, rounded, a preset when exactly
// one), else the nearest preset by |preset - h| * 10 truncated, ties to the smaller.
TrackHeight dragged_height(float h, bool command) noexcept;

// One frame of an edge drag of `track`: `start` is its height when the drag
// began (none: its present height). Runs "track.height" merged under
// "track_height:<id>" when some target differs; true when it ran.
bool height_drag_step(davud_engine::Engine& engine, TrackId track, std::optional<TrackHeight> start, float press_y,
                      float pointer_y, const tracks::Modifiers& modifiers);

// The edge as a widget of the current toolkit window (id ("hedge", track)),
// called once per frame for each header: shows the vertical resize pointer,
// remembers the track's height when a drag begins and runs a drag step in
// every frame the edge is held.
void resize_edge(davud_engine::Engine& engine, TrackId track, const layout::Rect& header);

// The drop line while a name plate is dragged: the nearest row top or the
// last row's bottom (by |y - py| * 10 truncated; ties to the upper).
float drop_line_y(const Rows& rows, float py) noexcept;
// The index "track.move" gets on release at py, or none when the track stays.
std::optional<std::size_t> reorder_target(const Session& session, const Rows& rows, TrackId dragged, float py);
// The release: runs "track.move" when the place changes.
void reorder_release(GestureHost& host, const Rows& rows, TrackId dragged, float py);

}  // namespace davud_ui::edit_window::header
