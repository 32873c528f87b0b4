#pragma once
// Steps the band command handlers share: the musician named by the
// parameters, the roles a playing word concerns, bar spans and marks.

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/band/frame.h"
#include "davud/engine/error.h"
#include "davud/model/band.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::band {

// The musician named by "musician" (a non-negative integer id).
std::expected<davud_model::band::Musician, EngineError> musician_param(const Engine& engine,
                                                                       const nlohmann::ordered_json& params);
// The roles a playing word concerns.
std::vector<davud_band::Role> touch_roles(std::string_view word);
// Ids, in band order, of the musicians playing one of the roles.
std::vector<std::uint64_t> targets(const std::vector<davud_model::band::Musician>& musicians,
                                   const std::vector<davud_band::Role>& roles);
// "from" and "to" (bar numbers) as (smaller, larger).
std::expected<std::pair<std::uint32_t, std::uint32_t>, EngineError> span(const nlohmann::ordered_json& params);
// Turns bars first..min(last, first + 4096) on or off in a list of bar ranges.
void mark(std::vector<davud_model::band::BarRange>& ranges, std::uint32_t first, std::uint32_t last, bool on);

}  // namespace davud_engine::cmd::band
