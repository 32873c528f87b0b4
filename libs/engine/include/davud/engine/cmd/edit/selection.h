#pragma once
// The edit selection: the general setter `edit.select`, the Selection menu
// commands (select all or none, move, halve and double the range, shrink the
// track selection, exchange it with the playback range, play the playback
// range) and the helpers other edit commands use to turn a selection into
// clips and to find the automation lanes tracks show. None of these commands
// makes an undo step.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/automation_param.h"
#include "davud/model/ids.h"
#include "davud/time/units.h"

namespace davud_model {
template <class T>
class CowList;
}
namespace davud_model::track {
struct Track;
}
namespace davud_model::session {
struct EditState;
struct Session;
}  // namespace davud_model::session

namespace davud_engine::cmd::edit {

// ---- shared helpers ----

// Selects the clips `ids` (kept as given, unmatched and repeated ids too).
// When at least one id names a clip of the active clip sets, the selected
// tracks become the tracks of the found clips (order of first match) and the
// edit selection spans them.
void select_clip_ids(const davud_model::CowList<davud_model::track::Track>& tracks,
                     davud_model::session::EditState& edit, std::vector<davud_model::ClipId> ids);

// The ids of the clips lying wholly inside [start, end) on the listed tracks,
// tracks in display order, clips in their stored order; empty for an empty range.
std::vector<davud_model::ClipId> clips_inside(const davud_model::CowList<davud_model::track::Track>& tracks,
                                              std::span<const davud_model::TrackId> track_ids, std::int64_t start,
                                              std::int64_t end);

// Appends the members of every active edit group that holds one of `tracks`,
// then sorts the list stably into display order (unknown ids last).
void add_group_members(const davud_model::session::Session& session, std::vector<davud_model::TrackId>& tracks);

// The range with both ends brought within what a project file holds
// (-2^40 to 2^40), as reopening would bring them.
davud_time::Range within_reach(davud_time::Range range);

// Moves the edit selection by its own length (at least one sample) left
// (direction -1) or right (+1), never before 0. Answers {"selection"}.
nlohmann::ordered_json shift_selection(Engine& engine, int direction);
// Scales the edit selection's length by `factor` from its start. Answers {"selection"}.
nlohmann::ordered_json scale_selection(Engine& engine, double factor);

// For each track, the automation parameter its lane view shows; none when a
// track is missing or shows no automation lane.
std::optional<std::vector<davud_model::automation::AutoParam>> shown_lanes(
    const Engine& engine, std::span<const davud_model::TrackId> track_ids);

// ---- rows ----

CommandResult select(Engine& engine, const nlohmann::ordered_json& params);
CommandResult select_all(Engine& engine, const nlohmann::ordered_json& params);
CommandResult select_none(Engine& engine, const nlohmann::ordered_json& params);
CommandResult selection_to_timeline(Engine& engine, const nlohmann::ordered_json& params);
CommandResult timeline_to_selection(Engine& engine, const nlohmann::ordered_json& params);
CommandResult move_selection_left(Engine& engine, const nlohmann::ordered_json& params);
CommandResult move_selection_right(Engine& engine, const nlohmann::ordered_json& params);
CommandResult halve_selection(Engine& engine, const nlohmann::ordered_json& params);
CommandResult double_selection(Engine& engine, const nlohmann::ordered_json& params);
CommandResult remove_selection_top(Engine& engine, const nlohmann::ordered_json& params);
CommandResult remove_selection_bottom(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit

namespace davud_engine::cmd::edit_more {

// `edit.play_timeline`: locates to and plays the playback range, or the edit
// selection when the playback range is empty. Answers {"start", "end"}.
CommandResult play_timeline(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit_more
