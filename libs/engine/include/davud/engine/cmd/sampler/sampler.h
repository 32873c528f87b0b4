#pragma once
// Loading an audio file into the built-in sampler of an instrument track, and
// taking it out again.

#include <cstdint>
#include <expected>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/ids.h"

namespace davud_engine::cmd::sampler {

// The most samples (over all channels, at the session's rate) one sample may
// hold: ten minutes of stereo at 192 kHz.
inline constexpr double kMaxSampleSamples = 230'400'000.0;

// The first target track, which must be an instrument track.
std::expected<davud_model::TrackId, EngineError> instrument_track(const Engine& engine, std::string_view id,
                                                                  const nlohmann::ordered_json& params);

CommandResult load(Engine& engine, const nlohmann::ordered_json& params);
CommandResult clear(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::sampler
