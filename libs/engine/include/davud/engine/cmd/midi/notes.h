#pragma once
// Listing and changing the notes of one MIDI clip. Notes are addressed by
// their position in the clip's note list; every change that can reorder the
// list sorts it and answers the new positions.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::midi {

// `midi.notes`: {"notes": [note...]} in list order.
CommandResult notes(Engine& engine, const nlohmann::ordered_json& params);
// `midi.note_add`: {"index": the new note's position, "notes": count}.
CommandResult note_add(Engine& engine, const nlohmann::ordered_json& params);
// `midi.note_edit`: {"note": the changed note, "index": its new position}.
CommandResult note_edit(Engine& engine, const nlohmann::ordered_json& params);
// `midi.note_delete`: {"deleted": notes removed}.
CommandResult note_delete(Engine& engine, const nlohmann::ordered_json& params);
// `midi.notes_move`: {"moved": positions listed, "indices": the new positions, ascending}.
CommandResult notes_move(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::midi
