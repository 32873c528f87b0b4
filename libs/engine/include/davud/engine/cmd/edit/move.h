#pragma once
// Moving clips along the timeline by command: a move by an offset or to a
// position in the current edit mode (optionally onto other tracks), a nudge by
// whole steps of the nudge value, and a shift by a given length.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::edit {

// edit.move_clips {clips?, by?, to?, track?, crossfade?} -> {"moved", "by"}.
CommandResult move_clips(Engine& engine, const nlohmann::ordered_json& params);
// edit.nudge {direction?, count?, next?, clips?} -> {"moved", "by"}; the edit selection moves too.
CommandResult nudge(Engine& engine, const nlohmann::ordered_json& params);
// edit.shift {by, later?, clips?} -> {"moved"}.
CommandResult shift(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
