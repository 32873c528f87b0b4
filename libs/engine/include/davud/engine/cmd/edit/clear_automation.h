#pragma once
// Selective Clear of automation: the points of every lane, of the pan lanes
// or of the plug-in parameter lanes of the target tracks within a range.
// Lanes themselves stay, even when they end up empty.

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit {

// kind none: `edit.clear_all_automation`; "pan": `edit.clear_pan_automation`;
// "plugin": `edit.clear_plugin_automation` (each names its own command in
// its errors). Answers {"points_removed"}.
CommandResult clear_automation(Engine& engine, const nlohmann::ordered_json& params,
                               std::optional<std::string_view> kind);
// The three rows.
CommandResult clear_all_automation(Engine& engine, const nlohmann::ordered_json& params);
CommandResult clear_pan_automation(Engine& engine, const nlohmann::ordered_json& params);
CommandResult clear_plugin_automation(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
