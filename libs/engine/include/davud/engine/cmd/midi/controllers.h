#pragma once
// Controller lanes and MIDI channels of clips: redrawing one controller
// between two ticks, giving notes that sound together channels of their own,
// and switching tracks to per-note channels (MPE).

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::midi {

// `midi.ctrl_write`: {"removed": events taken away, "written": points written}.
CommandResult ctrl_write(Engine& engine, const nlohmann::ordered_json& params);
// `midi.spread_channels`: {"changed": notes whose channel changed}.
CommandResult spread_channels(Engine& engine, const nlohmann::ordered_json& params);
// `midi.mpe`: {"mpe": the state set, "tracks": targets, "notes_given_a_channel": notes changed}.
CommandResult mpe(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::midi
