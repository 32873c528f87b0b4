#pragma once
// The Tracks and Groups panel: every track with its visibility dot, colour
// and name (indented by folder depth), selected by a click and reordered by
// dragging; the groups below, switched on and off, selected and ungrouped.
// Every change is a named command.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "davud/model/color.h"
#include "davud/model/ids.h"

namespace davud_ui {
struct AppCore;
}
namespace davud_model::session {
struct Session;
}

namespace davud_ui::panels::tracks {

struct TrackRow {
  davud_model::TrackId id;
  std::string name;
  bool shown = true;
  davud_model::Rgb color{};
  bool selected = false;
  std::size_t depth = 0;
};

// The number of folders above the track: the walk stops at a folder that is
// not found and at one already met.
std::size_t folder_depth(const davud_model::session::Session& session, davud_model::TrackId track);
std::vector<TrackRow> track_rows(const davud_model::session::Session& session);

// The gap nearest the pointer while row `index` of `count` is dragged: gap k
// lies just above the k-th track, `count` below the last.
std::size_t reorder_slot(std::size_t index, std::size_t count, float pointer_y, float row_middle, float pitch);
// The "to" of track.move for a drop in `slot`; none when the track stays.
std::optional<std::size_t> reorder_target(std::size_t index, std::size_t slot);
// The name's left inset: 30 + 10 x min(depth, 8).
float name_inset(std::size_t depth);

// The item that hides the tracks panel, for a menu.
void hide_column_item(AppCore& core);
// The panel's body, drawn in the current window.
void tracks_and_groups(AppCore& core);

}  // namespace davud_ui::panels::tracks
