#pragma once
// Trimming and ramping automation inside the edit selection relative to the
// mixer's current control values: a trim shifts each lane so it starts at
// the current value, a ramp runs it in a straight line to the current value.

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/automation_param.h"

namespace davud_model::track {
struct Track;
}

namespace davud_engine::cmd::edit_more {

// edit.automation_trim_to_all (no ramp), edit.automation_glide_to_all (ramp)
// and edit.automation_glide_pan (ramp, pan only): {tracks?, start?, end?}.
// Answers {"lanes"}.
CommandResult trim_glide(Engine& engine, const nlohmann::ordered_json& params, bool ramp, bool pan_only,
                         std::string_view id);

// The parameters of the track's enabled lanes that are not mutes, in lane
// order; with pan_only just the pans among them.
std::vector<davud_model::automation::AutoParam> trim_params(const davud_model::track::Track& track, bool pan_only);

// The three rows that call trim_glide with their switches and ids.
CommandResult automation_trim_to_all(Engine& engine, const nlohmann::ordered_json& params);
CommandResult automation_glide_to_all(Engine& engine, const nlohmann::ordered_json& params);
CommandResult automation_glide_pan(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit_more
