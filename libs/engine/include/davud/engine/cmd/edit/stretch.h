#pragma once
// Stretching one audio clip to fill the playback range, pitch kept.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::edit_more {

// edit.stretch_to_range {clip?, clips?, start?, end?} -> {"clip", "source", "ratio"}.
CommandResult stretch(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit_more
