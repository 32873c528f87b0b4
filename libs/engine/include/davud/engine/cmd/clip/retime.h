#pragma once
// Re-time commands: the re-time mode, and time points of audio clips added,
// anchored, moved, stretched between, put on attacks, quantized to the grid,
// removed and cleared. Every change works on a copy of the clip's map and
// reaches the session only through retime::apply.
//
// Shared refusals (after "bad parameters for `<id>`: "): "`clip` id
// required", "clip not found", "only an audio clip is re-timed", "the clip is
// locked", "`points` must be the ids of time points", "the clip has no time
// points", "the clip's audio is not in the project"; each handler adds its own.

#include <cstdint>
#include <expected>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/edit/retime_turn.h"
#include "davud/engine/error.h"
#include "davud/model/clip.h"
#include "davud/model/retime.h"
#include "davud/model/track.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::retime {

// `edit.retime`: {"flag": "edit.retime", "tool": tool name, "value": state}.
CommandResult mode(Engine& engine, const nlohmann::ordered_json& params);
// `clip.retime_point`: {"added", "anchor", "at", "point"}.
CommandResult add_point(Engine& engine, const nlohmann::ordered_json& params);
// `clip.retime_anchor`: {"anchor": state, "points": points changed}.
CommandResult anchor(Engine& engine, const nlohmann::ordered_json& params);
// `clip.retime_move`: {"moved": timeline distance}.
CommandResult move(Engine& engine, const nlohmann::ordered_json& params);
// `clip.retime_stretch`: {"moved": signed timeline distance of the moving end}.
CommandResult stretch(Engine& engine, const nlohmann::ordered_json& params);
// `clip.retime_attacks`: {"clips": clips changed, "points": points added}.
CommandResult attacks(Engine& engine, const nlohmann::ordered_json& params);
// `clip.retime_quantize`: {"clips": clips applied, "moved": points moved}.
CommandResult quantize(Engine& engine, const nlohmann::ordered_json& params);
// `clip.retime_polyphonic`: {"clips": clips applied, "polyphonic": state}.
CommandResult polyphonic(Engine& engine, const nlohmann::ordered_json& params);
// `clip.retime_remove`: {"removed": points removed}.
CommandResult remove(Engine& engine, const nlohmann::ordered_json& params);
// `clip.retime_clear`: {"cleared": clips}.
CommandResult clear(Engine& engine, const nlohmann::ordered_json& params);

// The unlocked audio clip with that id in the tracks' active versions, copied.
std::expected<davud_model::clip::Clip, EngineError> target_id(
    const davud_model::CowList<davud_model::track::Track>& tracks, std::string_view command, std::uint64_t clip);
// "points" (ids below 2^32), else "point"; refused when none is usable.
std::expected<std::vector<std::uint32_t>, EngineError> point_ids(const nlohmann::ordered_json& params,
                                                                 std::string_view command);
// Timeline distance to audio distance and back, through the clip's stretch.
std::int64_t in_audio(const davud_model::clip::Clip& clip, std::int64_t distance);
std::int64_t on_timeline(const davud_model::clip::Clip& clip, std::int64_t distance);
// Samples within which an attack counts as already having a point:
// 10 ms at the rate, at least 64.
std::int64_t attack_tolerance(std::uint32_t sample_rate);
// Adds a time point on every attack of the clip within from..to that has
// none near; answers how many were added.
std::size_t put_at_attacks(const davud_model::session::Session& session, const davud_model::clip::Clip& clip,
                           davud_model::retime::Retime& map, std::int64_t from, std::int64_t to);

}  // namespace davud_engine::cmd::retime
