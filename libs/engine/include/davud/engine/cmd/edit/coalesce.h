#pragma once
// Moving gain between the clips of a track and the track's volume: folding
// clip level into volume automation, or the volume (automation, else the
// fader) into the clip level of every audio clip. Levels add in dB.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_model::automation {
struct AutomationLane;
}

namespace davud_engine::cmd::edit_more {

// edit.automation_coalesce_clip_level_to_volume: {tracks?}. Answers {"clips"}.
CommandResult coalesce_clip_level_to_volume(Engine& engine, const nlohmann::ordered_json& params);

// edit.automation_coalesce_volume_to_clip_level: {tracks?}. Answers {"clips"}.
CommandResult coalesce_volume_to_clip_level(Engine& engine, const nlohmann::ordered_json& params);

// The lane's value at the position when there is a lane with points, else the fader.
float volume_at(const davud_model::automation::AutomationLane* lane, float fader_db, std::int64_t position);

}  // namespace davud_engine::cmd::edit_more
