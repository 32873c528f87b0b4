#pragma once
// Audio files dropped from the desktop straight onto a sampler: each frame
// the places that take such a drop (a sampler's window, an instrument
// track's lane) announce their rectangle and track; files released over one
// of them load into that track's sampler. UI thread only.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::panels::sampler_window {

// One announced place of this frame.
struct DropTarget {
  widgets::Rect rect;
  davud_model::TrackId track;
};

// Whether the file name has an extension the audio file layer reads: the
// text after the last dot, none for "..", a name without a dot or one whose
// only dot is its first character.
bool is_audio_name(const std::filesystem::path& path);

// Announces a place for this frame and, while files hover over it, outlines
// it; true while outlined.
bool drop_target(SoundApp& app, const widgets::Rect& rect, davud_model::TrackId track);

// The track whose sampler takes a file released at `at`: the last announced
// target containing the point (edges included); without a point, the only
// open sampler window's track. None: an ordinary dropped file.
std::optional<davud_model::TrackId> drop_track(std::span<const DropTarget> targets, std::optional<std::array<float, 2>> at,
                                               std::span<const davud_model::TrackId> open_samplers);

// Reports a load: the error, or the loaded name with its window opened.
void sample_loaded(SoundApp& app, davud_model::TrackId track, const std::string& path,
                   const std::expected<nlohmann::ordered_json, std::string>& result);

// Hands the first audio file of the frame's drop to the sampler under it;
// every other file stays an ordinary dropped file.
void offer_drops(SoundApp& app, std::optional<std::array<float, 2>> release_point);

}  // namespace davud_ui::panels::sampler_window
