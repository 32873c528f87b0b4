#pragma once
// Tracks turned into rendered audio: printing through their modules, MIDI
// converted to audio, each track exported to a file of its own; and the
// metronome track.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// track.commit {tracks?} -> {"tracks": [new audio track ids]}.
CommandResult commit(Engine& engine, const nlohmann::ordered_json& params);
// track.midi_to_audio {tracks?} -> {"tracks": [new audio track ids]}.
CommandResult midi_to_audio(Engine& engine, const nlohmann::ordered_json& params);
// track.bounce {dir, tracks?} -> {"dir", "files", "written"}.
CommandResult bounce(Engine& engine, const nlohmann::ordered_json& params);
// track.create_click {} -> {"track"}.
CommandResult create_click(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::track
