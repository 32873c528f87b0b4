#pragma once
// How fast clips play their audio: stretch properties, removing a stretch,
// stretching a clip to a length, matching the project tempo and turning a
// varispeed stretch into a pitch-preserving one. A clip's first
// pitch-preserving render remembers the audio it played before in the edit
// state ("stretch_mode.<clip>.src|off|len|ratio"), so that later renders
// start from it and Remove Stretch gives it back.
//
// Refusals (after "bad parameters for `<id>`: "):
//   clip.time_compress    "`clip` id required", "`length` must be a positive sample count",
//                         "side must be start or end", "clip not found",
//                         "only an audio clip stretches", "there is no room before the project start",
//                         "the clip's audio is not in the project"
//   clip.conform_to_tempo "source_bpm must be 5..1000"
// and the stretch render's own limits.

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/clip.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::clip {

// Where a stretched clip's audio came from.
struct WarpOriginal {
  davud_model::SourceId source;
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

// The clip's stretch record, when it is whole and its source still exists.
std::optional<WarpOriginal> warp_original(const davud_model::session::Session& session, davud_model::ClipId clip);

// `clip.stretch_properties`: {"ratio": the ratio (0.05..20), "rendered": clips rendered}.
CommandResult stretch_mode(Engine& engine, const nlohmann::ordered_json& params);
// `clip.remove_warp`: {"restored": clips given back their recorded audio}.
CommandResult remove_warp(Engine& engine, const nlohmann::ordered_json& params);
// `clip.time_compress`: {"clip": id, "ratio": new length over the length rendered from}.
CommandResult time_compress(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::clip

namespace davud_engine::cmd::clip_more {

// `clip.conform_to_tempo`: {"clips": [{"bpm", "clip", "source_bpm", "stretch"}...]}.
CommandResult conform(Engine& engine, const nlohmann::ordered_json& params);
// `clip.remove_pitch_shift`: {"clips": clips rendered}.
CommandResult remove_pitch_shift(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::clip_more
