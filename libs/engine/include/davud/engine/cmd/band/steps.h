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
// A musician's list of `kind` bars ("locked", "rest") that the band can keep
// (at most 64 ranges), else the error for `id` saying so.
std::expected<void, EngineError> ranges_kept(std::string_view id, std::string_view kind,
                                             const std::vector<davud_model::band::BarRange>& ranges);
// A song's own chords text the band can keep (at most 400 characters), else
// the error for `id` saying so: a chord list cut short would play other chords.
std::expected<void, EngineError> chords_kept(std::string_view id, std::string_view chords);

}  // namespace davud_engine::cmd::band

namespace davud_engine::cmd::band {

// The tempo the project takes from a heard one: halved or doubled when it is
// about twice or half the project's, kept when within 0.15 BPM, 20..400.
double adopted_tempo(double project, double heard);
// The shift (samples) that puts a heard downbeat on a bar line: none under
// 4 ms, and never moving the earliest clip before the timeline start. When
// the timeline start stops the move back, what lies before the downbeat is a
// pickup and goes into the bar before only when it lasts an eighth of a beat
// (`beat` samples) or more; a shorter lead-in is where the recording starts,
// and the clips move back only as far as the start lets them.
std::int64_t downbeat_shift(std::int64_t downbeat, std::int64_t bar, std::int64_t beat, std::uint32_t rate,
                            std::int64_t earliest);
// Sets the project tempo from the reference's beat and moves every clip so
// the downbeat falls on a bar line; the tempo taken (none when kept) and a report.
std::expected<std::pair<std::optional<double>, nlohmann::ordered_json>, EngineError> take_the_beat(
    Engine& engine, std::optional<davud_model::TrackId> reference, std::string_view command);

}  // namespace davud_engine::cmd::band
