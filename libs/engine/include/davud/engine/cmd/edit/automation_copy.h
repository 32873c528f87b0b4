#pragma once
// Copying and cutting the automation of tracks inside a range onto the
// clipboard (no clips), and pasting copied automation into the one lane a
// track shows, rescaled to that lane's parameter.

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit_more {

// Which lanes a copy or cut takes.
enum class LaneKind : std::uint8_t { All, Pan, Plugin };

// The six rows edit.copy_/cut_ all/pan/plugin _automation: {tracks?, start?,
// end?}. Answers {"lanes", "length"}.
CommandResult auto_copy(Engine& engine, const nlohmann::ordered_json& params, LaneKind kind, bool cut,
                        std::string_view id);

// edit.paste_to_current_automation: {tracks?, at?, param?}. Answers {"points"}.
CommandResult paste_to_current_automation(Engine& engine, const nlohmann::ordered_json& params);

// The rows that call auto_copy with their lane kind, cut switch and id.
CommandResult cut_pan_automation(Engine& engine, const nlohmann::ordered_json& params);
CommandResult cut_plugin_automation(Engine& engine, const nlohmann::ordered_json& params);
CommandResult copy_all_automation(Engine& engine, const nlohmann::ordered_json& params);
CommandResult copy_pan_automation(Engine& engine, const nlohmann::ordered_json& params);
CommandResult copy_plugin_automation(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit_more

namespace davud_engine::cmd::edit {

// edit.cut_all_automation: auto_copy of every lane, cutting.
CommandResult cut_all_automation(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
