#pragma once
// Naming schemes for the pieces that editing cuts from clips. Refusals
// (after "bad parameters for `clip.auto_rename`: "): "`clips` must be an
// array of ids", "select a clip in the Clip Library, or pass `clips`", "no
// clip with id <id>", and the naming readers' own.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::auto_rename {

// `clip.auto_rename`: one new scheme for all the clips (every version), or
// none with no name. {"clips": ids, "named": whether a scheme was attached}.
CommandResult auto_rename(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::auto_rename
