#pragma once
// The three small commands of the time and MIDI menu: writing a key change,
// the answer about bar numbering and the request to silence every held note.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::event {

// {key?: text (default "C major", stored as given), at?: position (default 0)}:
// replaces any key change at that very position. Answers {}.
CommandResult add_key_change(Engine& engine, const nlohmann::ordered_json& params);
// Changes nothing; answers {"note": "bars start at 1"}.
CommandResult renumber_bars(Engine& engine, const nlohmann::ordered_json& params);
// Queues an all-notes-off request for the transport. Answers {}.
CommandResult all_notes_off(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event
