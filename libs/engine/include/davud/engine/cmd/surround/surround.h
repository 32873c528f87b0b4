#pragma once
// The surround commands: the panner of a channel, the panner of one of its
// sends, and the channel layout of the main output.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/surround.h"

namespace davud_model::mixer {
struct Mixer;
}

namespace davud_engine::cmd::surround {

// The panner with each of "x", "y", "z", "divergence", "center" and "lfe_db"
// that holds a finite number replaced, then every field made valid (a value
// beyond the 32-bit range takes the field's fallback, the rest are clamped).
davud_model::mixer::SurroundPan apply_fields(davud_model::mixer::SurroundPan start,
                                             const nlohmann::ordered_json& params);

// The channel's own panner, or the one it gets from its mono pan when it has none.
davud_model::mixer::SurroundPan channel_panner(const davud_model::mixer::Mixer& mixer);

// {tracks?, x?, y?, z?, divergence?, center?, lfe_db?, clear?} → {"tracks": [{track, surround}, ...]}
CommandResult surround_pan(Engine& engine, const nlohmann::ordered_json& params);
// {track?, slot, x?, ..., clear?} → {track, slot, surround}
CommandResult send_surround_pan(Engine& engine, const nlohmann::ordered_json& params);
// {format} → {format, channels, output}
CommandResult main_format(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::surround
