#pragma once
// Handler of preparing audio tracks for overwrite punch recording.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::setup_more {

// options.prepare_dpe_tracks {tracks?|track?} -> {"prepared": n}: each chosen
// audio track (the record-armed ones when none is named) consolidated from 0
// to one second past its last clip (at most to the session's content end)
// into one continuous clip; sets the flag "options.dpe_prepared".
CommandResult prepare_dpe(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::setup_more
