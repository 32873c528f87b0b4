#pragma once
// Sample-level editing of one audio clip: its audio is rendered as it sounds
// (level, envelope, fades, stretch, re-timing, clip effects), edited in
// memory and given back as a new source that the clip then plays with its
// own level, fades and timing reset. Other clips of the old source keep it.
//
// Refusals (after "bad parameters for `<id>`: "), in the order checked:
// "`clip` required", "no such clip", "not an audio clip", "`op` required",
// the render limit ("`<clip>` is too long to edit (at most <n> s)"), "the clip
// has no audio", "`op` is cut, silence, gain, fade_in, fade_out, paste or
// effect", "nothing selected to cut", "a cut cannot take the whole clip",
// "`db` (number) required", "nothing copied", "`slot` required", "empty slot",
// "nothing to process".

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/error.h"
#include "davud/model/clip.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::audio_edit {

using Channels = std::vector<std::vector<float>>;

// `clip.edit_audio`: {"clip": id, "length": new length, "op": op}.
CommandResult edit_audio(Engine& engine, const nlohmann::ordered_json& params);
// `clip.copy_audio`: fills the audio clipboard. {"frames": frames copied}.
CommandResult copy_audio(Engine& engine, const nlohmann::ordered_json& params);

// The clip named by "clip" in the tracks' active versions, with its track.
std::expected<std::pair<davud_model::TrackId, davud_model::clip::Clip>, EngineError> clip_param(
    const davud_model::session::Session& session, std::string_view command, const nlohmann::ordered_json& params);

// "start" and "end" (integers; defaults the clip's ends) within the clip, as
// clip-relative (lo, hi) with lo <= hi.
std::pair<std::int64_t, std::int64_t> part(const nlohmann::ordered_json& params, std::int64_t clip_start,
                                           std::int64_t clip_length);

// A copy of the session in which the track plays only this clip (sounding
// even when it is muted), without inserts but `slot`, console channel, trim
// and phase invert, active, keeping only the automation of `slot`'s insert.
davud_model::session::Session alone(const davud_model::session::Session& session, davud_model::TrackId track,
                                    const davud_model::clip::Clip& clip, std::optional<std::uint64_t> slot);

// The clip's audio as it sounds alone, one buffer per channel of its track.
std::expected<Channels, EngineError> heard(const davud_model::session::Session& session, std::string_view command,
                                           davud_model::TrackId track, const davud_model::clip::Clip& clip);

// Prints the insert in `slot` of the track over frames a..b of `audio` (the
// clip's rendering), with one second of pre-roll; with `tail` the effect
// rings on (at most 8 s, never past the next clip) and the audio grows.
std::expected<void, EngineError> effect(const davud_model::session::Session& session, std::string_view command,
                                        davud_model::TrackId track, const davud_model::clip::Clip& clip,
                                        Channels& audio, std::int64_t a, std::int64_t b, std::uint64_t slot,
                                        bool tail);

// The bent fade law: clamp(t, 0, 1) ^ 2^(-2 clamp(bend, -1, 1)).
float fade_curve(float t, float bend);

}  // namespace davud_engine::cmd::audio_edit
