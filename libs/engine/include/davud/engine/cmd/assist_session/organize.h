#pragma once
// Smart session (`assist.session`): tidied track names, one colour per
// family on audio and instrument tracks, and the tracks in studio order
// (drums, bass, guitars, keys, vocals, effects, the rest, the master last).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_model::track {
struct Track;
}

namespace davud_engine::cmd::assist_session {

// (tier, family, place): the track's position in studio order, compared in
// that order; equal keys keep their order.
using StudioKey = std::array<std::uint8_t, 3>;
StudioKey studio_key(const davud_model::track::Track& track);

// The name with runs of white space made single blanks and its ends
// trimmed; a name of only white space stays as it is.
std::string tidy_name(std::string_view name);

CommandResult organize(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::assist_session
