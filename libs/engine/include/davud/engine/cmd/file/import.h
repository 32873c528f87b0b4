#pragma once
// Handlers of the audio, MIDI and video import rows.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::file {}  // namespace davud_engine::cmd::file

namespace davud_engine::cmd::file {

// file.import_audio: each listed file onto a new audio track, or onto one
// target track, at one position; a decoded offer is used when one waits.
CommandResult import_audio(Engine& engine, const nlohmann::ordered_json& params);
// file.import_midi: a MIDI file as new instrument tracks, or as one clip on a
// MIDI or instrument track.
CommandResult import_midi(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::file
