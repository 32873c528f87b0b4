#pragma once
// Audio as MIDI: follows the single melodic line of the selected audio of
// one track and puts the notes heard on the clipboard as one MIDI clip. The
// session is only read.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::audio_midi {

// {track?, start?, end?}: answers {"length": samples, "notes": n}.
CommandResult audio_as_midi(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::audio_midi
