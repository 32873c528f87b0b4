#pragma once
// A track's articulations (playing styles, each switched by a key) and the
// articulation changes inside its clips.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::midi {

// `midi.articulations`: {"track", "articulations": [{"name", "key", "key_name"}]}; with "set" replaces the list.
CommandResult articulations(Engine& engine, const nlohmann::ordered_json& params);
// `midi.articulation`: {"at_ticks", "articulation": position or null, "name": text or null}.
CommandResult articulation(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::midi
