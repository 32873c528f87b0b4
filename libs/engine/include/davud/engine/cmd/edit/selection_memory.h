#pragma once
// "Recall Last Selection": puts back the edit selection and selected tracks
// that the engine remembered before the last command that changed them (the
// remembering itself is `remember_selection`, cmd/remember_selection.h).

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit {

// `edit.restore_last_selection`: the remembered range and the remembered
// tracks that still exist. Answers {"selection": {"start", "end"}}; fails with
// "no previous selection to restore" when nothing is remembered.
CommandResult restore_selection(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
