#pragma once
// Commands that rewrite a stretch of the tempo map or move the whole map: a
// tempo ramp drawn as a staircase of BPM changes (straight, power curve or
// half cosine), a stretch whose tempos are scaled so it lasts a factor as
// long, and the song start moved together with the later tempo and meter
// changes and the clips kept in musical time.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::event {

enum class TempoShape : std::uint8_t { Linear = 0, Parabolic = 1, SCurve = 2 };

// A ramp writes at most this many steps plus the one at its start.
inline constexpr std::int64_t kMaxTempoSteps = 10'000;

// {start?, end?, start_bpm?, end_bpm, curvature?, resolution?} under the
// command `id`: answers {"end_tick", "events", "start_tick"}.
CommandResult tempo_curve(Engine& engine, const nlohmann::ordered_json& params, TempoShape shape,
                          std::string_view id);
CommandResult tempo_linear(Engine& engine, const nlohmann::ordered_json& params);
CommandResult tempo_parabolic(Engine& engine, const nlohmann::ordered_json& params);
CommandResult tempo_s_curve(Engine& engine, const nlohmann::ordered_json& params);
// {start?, end?, factor? | length?}: answers {"events", "factor"}.
CommandResult tempo_stretch(Engine& engine, const nlohmann::ordered_json& params);
// {to}: answers {"moved": clips moved, "song_start": samples}.
CommandResult move_song_start(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event
