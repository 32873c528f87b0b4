#pragma once
// Commands that change what a track is: immersive object or bed, an aux
// turned into a routing folder, and the MIDI of a track copied to a new track.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// track.object {tracks?, object?} -> {"tracks": [{"object", "track"}]}.
CommandResult object(Engine& engine, const nlohmann::ordered_json& params);
// track.convert_aux_to_folder {tracks?} -> {"converted": [{"members", "track"}]}.
CommandResult convert_aux_to_folder(Engine& engine, const nlohmann::ordered_json& params);
// track.extract_midi {tracks?} -> {"tracks": [{"clips", "from", "track"}]}.
CommandResult extract_midi(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::track
