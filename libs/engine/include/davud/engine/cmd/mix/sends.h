#pragma once
// The send and bus commands: pointing a send slot at a bus, removing a send,
// moving, swapping or copying a send with its automation, setting a send's
// level, pan, mute and pre-fader switch, and creating a bus.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::mix {

// {track?, slot?, bus, level_db?, pre_fader?} → {"slot", "bus"}
CommandResult send(Engine& engine, const nlohmann::ordered_json& params);
// {track?, slot} → {}; the send's automation lanes stay.
CommandResult send_remove(Engine& engine, const nlohmann::ordered_json& params);
// {track?, from, to, to_track?, copy?} → {"track", "slot"}
CommandResult send_move(Engine& engine, const nlohmann::ordered_json& params);
// {track?, slot, db?, pan?, mute?, pre_fader?} → {"send": the whole send}
CommandResult send_level(Engine& engine, const nlohmann::ordered_json& params);
// {name, format?} → {"bus": id}; an existing name (any case) answers its bus.
CommandResult new_bus(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::mix
