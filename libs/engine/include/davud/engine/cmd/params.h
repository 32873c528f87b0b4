#pragma once
// The readers that turn a command's JSON parameters into tracks, clips,
// positions, ranges and plain values. They are lenient: a value that is not
// an object reads as an object without keys, a key of another JSON type reads
// like a missing key, unknown keys are ignored and numbers out of range are
// clamped. Only what cannot be interpreted fails, always with the running
// command's bad-parameters error. No reader throws or changes the engine.
//
// Reader messages (after "bad parameters for `<id>`: "):
//   clip_id          "`clip` id required"
//   track_param      "no track with id <n>", "no track named `<name>`",
//                    "`<key>` must be a track id or name"
//   tracks_param     "unknown track <element as compact JSON>", and track_param's for "track"
//   tracks_required  "no tracks: pass `track`/`tracks` or select tracks", and tracks_param's
//   position_param   "cannot parse position `<text>`",
//                    "`<key>` must be samples, {seconds}, or a time string"
//   range_param      position_param's for "start", "end" and "length"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/error.h"
#include "davud/model/ids.h"
#include "davud/time/units.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd {

using Params = nlohmann::ordered_json;

// Positions read from parameters are kept within +-2^40 samples, the bound of a clip's start.
inline constexpr std::int64_t kPositionLimit = std::int64_t{1} << 40;

// The bad-parameters error of command `id` with `message`.
EngineError bad(std::string_view id, std::string message);

// ---- readers without the engine ----

// A finite number rounded to the nearest 32-bit float (clamped to the finite
// 32-bit range), else the default.
float f32_or(const Params& params, std::string_view key, float fallback);
// A finite number as a 64-bit float, else the default.
double f64_or(const Params& params, std::string_view key, double fallback);
// An integer as is (saturating), a finite float rounded half away from zero
// and saturated; anything else the default.
std::int64_t i64_or(const Params& params, std::string_view key, std::int64_t fallback);
// JSON true or false; anything else the default.
bool bool_or(const Params& params, std::string_view key, bool fallback);
// The text of a JSON string; anything else none.
std::optional<std::string> str_param(const Params& params, std::string_view key);
// "clip" holding a non-negative integer (not looked up), else "`clip` id required".
std::expected<davud_model::ClipId, EngineError> clip_id(const Params& params, std::string_view id);

// ---- readers that look into the current session ----

// The track named by `key` (an id number or a name); none when the key is absent.
std::expected<std::optional<davud_model::TrackId>, EngineError> track_param(const Engine& engine, std::string_view id,
                                                                            const Params& params,
                                                                            std::string_view key);
// "tracks" (an array of ids or names), else "track", else the selected tracks in session order.
std::expected<std::vector<davud_model::TrackId>, EngineError> tracks_param(const Engine& engine, std::string_view id,
                                                                           const Params& params);
// tracks_param, refusing an empty list.
std::expected<std::vector<davud_model::TrackId>, EngineError> tracks_required(const Engine& engine,
                                                                              std::string_view id,
                                                                              const Params& params);
// "clips", else "clip", else the selected clips, else the clips under the edit
// selection on the selected tracks. Never fails; ids are not looked up.
std::vector<davud_model::ClipId> clip_ids_param(const Engine& engine, const Params& params);
// Samples, {"seconds": x} or a time text ("bars_beats:2|1|000" or a text in
// any format, the main counter's first); none when the key is absent.
std::expected<std::optional<std::int64_t>, EngineError> position_param(const Engine& engine, std::string_view id,
                                                                       const Params& params, std::string_view key);
// "start", "end" and "length" around the edit selection (see the readers' rules).
std::expected<davud_time::Range, EngineError> range_param(const Engine& engine, std::string_view id,
                                                          const Params& params);

}  // namespace davud_engine::cmd
