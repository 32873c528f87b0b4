#pragma once
// Live MIDI properties written into a track's notes, and the target version
// of a track: set, shown, and swapped with the version shown before.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// track.write_midi_rtp {tracks?} -> {"notes": n}.
CommandResult write_midi_rtp(Engine& engine, const nlohmann::ordered_json& params);
// track.designate_target_clipset {tracks?, index?} -> {"tracks": [{"target", "track"}]}.
CommandResult designate_target_clipset(Engine& engine, const nlohmann::ordered_json& params);
// track.show_target_clipset {tracks?} -> {"shown": n}.
CommandResult show_target_clipset(Engine& engine, const nlohmann::ordered_json& params);
// track.toggle_recent_clipset {tracks?} -> {"toggled": n}.
CommandResult toggle_recent_clipset(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::track
