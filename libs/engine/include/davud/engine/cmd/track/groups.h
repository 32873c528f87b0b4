#pragma once
// Track groups: made from tracks with a name, letter, colour and edit and mix
// flags; tracks leave them; groups are deleted, switched and changed.

#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/color.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// track.group {name?, tracks?, edit?, mix?} -> {"group"}.
CommandResult group(Engine& engine, const nlohmann::ordered_json& params);
// track.group_quick {tracks?} -> {"group"}: a default group painted one free colour.
CommandResult quick_group(Engine& engine, const nlohmann::ordered_json& params);
// track.leave_groups {tracks?} -> {"groups_changed", "groups_deleted"}.
CommandResult leave_groups(Engine& engine, const nlohmann::ordered_json& params);
// track.ungroup {group} -> {}.
CommandResult delete_group(Engine& engine, const nlohmann::ordered_json& params);
// track.group_toggle {group} -> {"active"}.
CommandResult toggle_group(Engine& engine, const nlohmann::ordered_json& params);
// track.group_modify {group, name?, tracks?, edit?, mix?} -> {"edit", "group", "mix", "name", "tracks"}.
CommandResult modify_group(Engine& engine, const nlohmann::ordered_json& params);

// Appends a group of these members and colour, named and flagged from the
// parameters, with the first free letter: {"group": id}.
nlohmann::ordered_json add_group(Engine& engine, const nlohmann::ordered_json& params,
                                 std::span<const davud_model::TrackId> members, davud_model::Rgb colour);
// The group `group` names (an id, or a name or letter), else "unknown `group`".
std::expected<std::uint64_t, EngineError> find_group(const davud_model::session::Session& session,
                                                     const nlohmann::ordered_json& params, std::string_view id);

// The palette entry the SplitMix64 generator seeded with `seed` starts at (0..15).
std::size_t quick_group_start(std::uint64_t seed);

}  // namespace davud_engine::cmd::track
