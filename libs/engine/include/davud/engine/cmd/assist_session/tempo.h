#pragma once
// Tempo matching (`assist.tempo`): the project takes the tempo of an audio
// clip, the audio moves so that its first beat falls on a beat of the grid
// (with "all", every clip moves with it), the grid shows beats, and the
// click plays through a click track.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::assist_session {

// The shift that brings the first beat (`phase` seconds into a clip at
// `clip_start`) onto the nearest beat of `bpm` at `rate`, one beat later
// when that would start the clip before 0.
std::int64_t beat_shift(std::int64_t clip_start, double phase, double bpm, std::uint32_t rate);

CommandResult match_tempo(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::assist_session
