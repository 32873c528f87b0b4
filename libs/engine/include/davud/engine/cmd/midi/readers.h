#pragma once
// The readers the MIDI commands share: three ways of reading a number, the
// lookup of a MIDI clip among the active clip sets, the MIDI target tracks
// and a list of note positions.
//
// Lenient numbers round fractions half away from zero and saturate; strict
// integers accept only JSON integers within the signed 64-bit range; id
// numbers accept only non-negative JSON integers. What a reader cannot use
// counts as missing.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/error.h"
#include "davud/midi/sequence.h"
#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::clip {
struct Clip;
}
namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::midi {

using Params = nlohmann::ordered_json;

std::int64_t lenient(const Params& params, std::string_view key, std::int64_t fallback);
std::optional<std::int64_t> strict_int(const Params& params, std::string_view key);
std::optional<std::uint64_t> id_number(const Params& params, std::string_view key);
// The same readings of one JSON value rather than an object member.
std::optional<std::int64_t> strict_value(const nlohmann::ordered_json& value);
std::optional<std::uint64_t> id_value(const nlohmann::ordered_json& value);

// The first clip with the id in the active clip set of a track, in track
// order: "no such clip" when none holds it, "not a MIDI clip" when its
// content is not MIDI (both refusals of command `id`).
std::expected<const davud_model::clip::Clip*, EngineError> find_midi_clip(
    const davud_model::session::Session& session, std::string_view id, davud_model::ClipId clip);

// The same clip's sequence for writing, in a session already taken for writing.
std::expected<davud_midi::sequence::Sequence*, EngineError> midi_sequence_mut(davud_model::session::Session& session,
                                                                             std::string_view id,
                                                                             davud_model::ClipId clip);

// Takes the session for writing and answers the clip's sequence; its
// refusals name `midi.ctrl_write`, the command that draws controllers.
std::expected<davud_midi::sequence::Sequence*, EngineError> seq_mut(Engine& engine, davud_model::ClipId clip);

// The target tracks that exist and are MIDI or instrument tracks, in list
// order; "not a MIDI or instrument track" when none is.
std::expected<std::vector<davud_model::TrackId>, EngineError> midi_tracks(const Engine& engine, std::string_view id,
                                                                         const Params& params);

// The id numbers of the "indices" array, in array order (repeats kept);
// empty when there is no such array.
std::vector<std::uint64_t> indices(const Params& params);

}  // namespace davud_engine::cmd::midi
