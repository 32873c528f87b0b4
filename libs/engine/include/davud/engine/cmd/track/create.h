#pragma once
// Making new tracks: one or more rows of tracks of a kind and channel format
// in one undo step, placed after the selected track and selected afterwards.
// Folder tracks get a bus of their own, named after the folder.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/ids.h"
#include "davud/model/route.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// At most this many tracks come out of one call, over all rows.
inline constexpr std::int64_t kMaxNewTracks = 128;

// track.new {count?, format?, kind?, name?, timebase?, instrument?, rows?}
// -> {"tracks": [ids in creation order]}.
CommandResult new_track(Engine& engine, const nlohmann::ordered_json& params);

// Creates the tracks one row object describes (a value that is not an object
// is a row of defaults) and answers their ids in creation order.
std::expected<std::vector<davud_model::TrackId>, EngineError> new_track_row(Engine& engine,
                                                                            const nlohmann::ordered_json& row);

// A bus name no bus of the list bears: `wanted`, else `wanted` with " 2",
// " 3", ... The comparison ignores ASCII case, as Session::add_bus does, so a
// folder never takes over a bus whose name differs only in case. The bus
// `except` does not count (a folder renaming its own bus).
std::string unique_folder_bus_name(std::span<const davud_model::mixer::Bus> buses, std::string_view wanted,
                                   std::optional<davud_model::BusId> except = std::nullopt);

}  // namespace davud_engine::cmd::track
