#pragma once
// Track versions: alternative clip lists of a track, of which one plays.
// New, duplicated, selected and pruned versions, and the promotion of a
// range of another version into the active one.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// The longest crossfade a promotion makes at each end, in milliseconds.
inline constexpr double kMaxPromoteCrossfadeMs = 500.0;

// track.clipset_new / track.clipset_duplicate {track?, name?} -> {"tracks": [ids]}.
CommandResult new_clipset(Engine& engine, const nlohmann::ordered_json& params, bool duplicate);
CommandResult clipset_new(Engine& engine, const nlohmann::ordered_json& params);
CommandResult clipset_duplicate(Engine& engine, const nlohmann::ordered_json& params);
// track.clipset_select {track?, index | name} -> {}.
CommandResult select_clipset(Engine& engine, const nlohmann::ordered_json& params);
// track.clipset_delete_unused {track?} -> {"deleted": n}.
CommandResult delete_unused_clipsets(Engine& engine, const nlohmann::ordered_json& params);
// track.clipset_promote {track | tracks, clipset, start?, end?, crossfade_ms?} -> {"clips": [ids]}.
CommandResult promote_clipset(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::track
