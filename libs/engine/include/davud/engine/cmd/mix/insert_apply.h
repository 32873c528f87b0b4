#pragma once
// Printing one insert into the selected audio of its track: the selected
// stretches are rendered through that insert alone and laid back as new
// clips, then the insert and its automation leave the track, so the track
// sounds the same without the processor.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::mix {

// {track?, slot} → {"clips": [new clip ids], "effect": processor name or id}.
// Every range renders before the session is written, so a failure ("empty
// slot", "no audio selected", a range too long) changes nothing.
CommandResult insert_apply(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::mix
