#pragma once
// Track presets: one track's channel strip and instrument in a small JSON
// file ("davud-track-preset", version 1), saved from a track and applied to others.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/error.h"
#include "davud/model/insert.h"
#include "davud/model/mixer.h"

namespace davud_model::track {
struct Track;
}

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

inline constexpr std::string_view kPresetFormat = "davud-track-preset";

// What a preset file gives a track.
struct TrackPreset {
  davud_model::mixer::Mixer mixer;
  std::optional<davud_model::mixer::Insert> instrument;
};

// The file's text: pretty JSON, every object's keys in byte order, no final line break.
std::string preset_text(const davud_model::track::Track& track);
// Reads a preset's text; errors are "<path>: <reason>" plain messages.
std::expected<TrackPreset, EngineError> parse_preset(std::string_view path, std::string_view text);

// track.save_preset {path, track?} -> {"path", "track"}.
CommandResult save_preset(Engine& engine, const nlohmann::ordered_json& params);
// track.load_preset {path, tracks?} -> {"tracks": [ids]}.
CommandResult load_preset(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::track
