#pragma once
// Insert and cut time across the whole session: clips of the active
// versions, automation, markers and key changes move in samples; the tempo
// and meter map stays, so bars and beats stay where they were in ticks.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::event {

// {start?, length | end} (else the edit selection): opens a gap there,
// splitting what spans the start. Answers {"inserted": length}.
CommandResult insert_time(Engine& engine, const nlohmann::ordered_json& params);
// {start?, end?} (else the edit selection): removes that stretch and closes
// the gap. Answers {"removed": length}.
CommandResult cut_time(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event
