#pragma once
// The places that take audio files dropped from the desktop straight onto a
// sampler: each frame the places that take such a drop (a sampler's window,
// an instrument track's lane) announce their rectangle and track, outlined
// while files hover over them, and a release picks one of them. UI thread only.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "davud/model/ids.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::panels::sampler_window {

// One announced place of this frame.
struct DropTarget {
  widgets::Rect rect;
  davud_model::TrackId track;
};

// Announces a place for this frame into `announced` and, while files hover
// over it (at `file_hover`, when the platform tells), outlines it; true
// while outlined.
bool drop_target(std::vector<DropTarget>& announced, const std::optional<std::array<float, 2>>& file_hover,
                 const widgets::Rect& rect, davud_model::TrackId track);

// The track whose sampler takes a file released at `at`: the last announced
// target containing the point (edges included); without a point, the only
// open sampler window's track. None: an ordinary dropped file.
std::optional<davud_model::TrackId> drop_track(std::span<const DropTarget> targets, std::optional<std::array<float, 2>> at,
                                               std::span<const davud_model::TrackId> open_samplers);

}  // namespace davud_ui::panels::sampler_window
