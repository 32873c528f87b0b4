#pragma once
// Marker commands: drop a marker, delete, edit, recall one, and step to the
// next or previous marker from the edit cursor.

#include <cstddef>
#include <expected>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/error.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::event {

// The marker named by "number", else "id", else "name" (first match in list
// order); a present "number" or "id" that matches nothing fails without
// trying the next key.
std::expected<std::size_t, EngineError> marker_index(const davud_model::session::Session& session,
                                                     const nlohmann::ordered_json& params, std::string_view id);

// {name?, at?, start?, end?, kind?, ruler?}: answers {"id", "number"}.
CommandResult add_marker(Engine& engine, const nlohmann::ordered_json& params);
CommandResult delete_marker(Engine& engine, const nlohmann::ordered_json& params);
// {number|id|name, rename?|name?, comments?, at?, color?}: answers {}.
CommandResult edit_marker(Engine& engine, const nlohmann::ordered_json& params);
// Selects as the marker's kind asks and locates to its start: answers {"at"}.
CommandResult recall_marker(Engine& engine, const nlohmann::ordered_json& params);
// The nearest marker start after (direction >= 1) or before the edit
// cursor: answers {"at"}, or {"moved": false} changing nothing.
CommandResult step_marker(Engine& engine, int direction);
CommandResult next_marker(Engine& engine, const nlohmann::ordered_json& params);
CommandResult previous_marker(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event
