#pragma once
// Handlers of the mix, stem and clip export rows, and the parameter reader
// that the export window shares with the mix export.

#include <expected>
#include <string_view>

#include "davud/engine/cmd/command.h"
#include "davud/engine/io/bounce.h"

namespace davud_engine::cmd::file {

// The menu of the mix export row.
inline constexpr std::string_view kExportMixMenu[] = {"File"};

// Reads `fold_down`: "stereo" (trimmed, any case) folds down; "none", the
// empty text, another JSON type or no key do not; any other text is refused
// as a bad parameter of command `id`.
std::expected<bool, EngineError> fold_down_param(const nlohmann::ordered_json& params, std::string_view id);

// Reads `source`: the main mix (no key, "", "main" in any case) or the first
// bus of that name (ASCII case ignored).
std::expected<io::BounceSource, EngineError> bounce_bus(const Engine& engine, const nlohmann::ordered_json& params);

// The export job that "file.bounce_mix" runs: path, range, format, depth,
// dither, normalise, fold-down and source read from the parameters, the
// part file and encoder opened.
std::expected<io::Bounce, EngineError> bounce_job(Engine& engine, const nlohmann::ordered_json& params);

// "file.bounce_mix": {"bytes", "lufs", "path", "peak_db", "seconds", "true_peak_db"}.
CommandResult bounce(Engine& engine, const nlohmann::ordered_json& params);
// "file.bounce_stems": {"files"}.
CommandResult bounce_stems(Engine& engine, const nlohmann::ordered_json& params);
// "file.export_clips": {"dir", "written"}.
CommandResult export_clips(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::file
