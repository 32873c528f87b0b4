#pragma once
// Loops, hit points and placement of clips. Refusals (after "bad parameters
// for `<id>`: "):
//   clip.loop          "“<name>” would need <n> loops to fill that; a clip loops at most 1000 times"
//   clip.place_source  "`source` id required", "no such audio file",
//                      "audio files go on audio tracks", the ripple room refusals
// and the position and track readers' own.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::clip {

// The most copies one clip gets from a fill or a length.
inline constexpr std::int64_t kMaxLoops = 1000;
// The most a count may ask for: the clip and 511 copies.
inline constexpr std::int64_t kMaxLoopCount = 512;

// `clip.loop`: copies laid end to end, sharing the clip's loop id. {"loops": copies made}.
CommandResult loop_clips(Engine& engine, const nlohmann::ordered_json& params);
// `clip.identify_snap_point`: the hit point at "at" (default: the selection start). {}.
CommandResult identify_snap_point(Engine& engine, const nlohmann::ordered_json& params);
// `clip.remove_snap_point`: {"clips": hit points removed}; no change when none.
CommandResult remove_snap_point(Engine& engine, const nlohmann::ordered_json& params);
// `clip.quantize_to_grid`: each clip's hit point (else start) to the nearest grid point. {"clips": found}.
CommandResult quantize_to_grid(Engine& engine, const nlohmann::ordered_json& params);
// `clip.place_source`: a clip of a whole source on a track (a new one by default). {"clip", "track"}.
CommandResult place_source(Engine& engine, const nlohmann::ordered_json& params);
// `clip.capture`: names the target clips ("Captured" by default). {"clips": ids}.
CommandResult capture(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::clip
