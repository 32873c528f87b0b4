#pragma once
// Per-track MIDI playback settings kept in the edit state: a delay in
// samples and the live MIDI properties (velocity, transposition, duration,
// delay in ticks) that playback applies without touching the notes.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::event_more {

// `event.midi_track_offsets`: {"offsets": [{"track", "name", "offset"}]} of every MIDI and instrument track.
CommandResult midi_offsets(Engine& engine, const nlohmann::ordered_json& params);
// `event.midi_rtp`: {"rtp": every stored live property, keyed "<track>.<property>"}.
CommandResult midi_rtp(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event_more
