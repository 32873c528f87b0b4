#pragma once
// Tempo from audio and from the user's count: the beats of audio tracks
// found over a range (optionally splitting the clips at them and writing the
// tempo), and the tempo that makes the selection last a number of bars.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::event {

// At most this many beat positions are listed in an answer.
inline constexpr std::size_t kMaxListedBeats = 2'000;

// Sorted onsets thinned to beats at least 30 ms apart.
std::vector<std::int64_t> thin_to_beats(std::vector<std::int64_t> onsets, std::uint32_t rate);
// The tempo of the upper median interval, folded into 70..180 BPM and
// rounded to two decimals; none without an interval above 0.
std::optional<double> estimate_bpm(std::span<const std::int64_t> beats, std::uint32_t rate);

// {tracks?, start?, end?, sensitivity?, separate?, set_tempo?}: answers
// {"beats", "bpm" (or null), "count", "separated"}.
CommandResult beat_analysis(Engine& engine, const nlohmann::ordered_json& params);
// {start?, end?, bars?, beats?}: answers {"bpm", "tick"}.
CommandResult identify_beat(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event
