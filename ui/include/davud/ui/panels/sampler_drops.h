#pragma once
// Audio files dropped from the desktop straight onto a sampler: a file
// released over one of the places announced this frame (state/drop_targets.h)
// loads into that track's sampler, whose window opens. UI thread only.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/ui/app_core.h"
#include "davud/ui/state/drop_targets.h"

namespace davud_ui::panels::sampler_window {

// Whether the file name has an extension the audio file layer reads: the
// text after the last dot, none for "..", a name without a dot or one whose
// only dot is its first character.
bool is_audio_name(const std::filesystem::path& path);

// Reports a load: the error, or the loaded name with its window opened.
void sample_loaded(AppCore& core, davud_model::TrackId track, const std::string& path,
                   const std::expected<nlohmann::ordered_json, std::string>& result);

// Hands the first audio file of the frame's drop (`dropped_files`) to the
// sampler of the place under `release_point` among those `announced`; every
// other file stays an ordinary dropped file.
void offer_drops(AppCore& core, std::vector<std::filesystem::path>& dropped_files,
                 std::span<const DropTarget> announced, std::optional<std::array<float, 2>> release_point);

}  // namespace davud_ui::panels::sampler_window
