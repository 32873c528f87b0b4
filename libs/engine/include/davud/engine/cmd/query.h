#pragma once
// The introspection commands: views of the project, a track and a clip, the
// command list, the undo history, the built-in processors, the coverage of
// the menu catalogue and the text form of a position. None changes anything.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::query {

// session.inspect {detail?: summary|full}
CommandResult session_inspect(Engine& engine, const nlohmann::ordered_json& params);
// track.inspect {track}: the full view of one track.
CommandResult track_inspect(Engine& engine, const nlohmann::ordered_json& params);
// clip.inspect {clip}: the view of a clip of an active clip set.
CommandResult clip_inspect(Engine& engine, const nlohmann::ordered_json& params);
// engine.commands {filter?}: the description of every row whose id or label holds the filter.
CommandResult engine_commands(Engine& engine, const nlohmann::ordered_json& params);
// engine.history {}: {"can_redo", "undo": labels oldest first}.
CommandResult engine_history(Engine& engine, const nlohmann::ordered_json& params);
// engine.plugins {}: the built-in processors in their table order.
CommandResult engine_plugins(Engine& engine, const nlohmann::ordered_json& params);
// engine.coverage {}: the menu catalogue's coverage by commands.
CommandResult engine_coverage(Engine& engine, const nlohmann::ordered_json& params);
// session.format_time {at, format?}: {"text"}.
CommandResult session_format_time(Engine& engine, const nlohmann::ordered_json& params);

// The rows of `table` that engine.commands lists for this filter (ASCII
// lower-cased; none lists every row), described now.
nlohmann::ordered_json describe_commands(const Engine& engine, CommandTable table, const nlohmann::ordered_json& filter);

}  // namespace davud_engine::cmd::query
