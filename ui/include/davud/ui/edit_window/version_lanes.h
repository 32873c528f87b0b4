#pragma once
// The version lanes of a track shown with its versions: one 46-point lane
// under the main lane for every version (clip set) that does not play, with
// the version's name beside it. Swiping along one lets that stretch into the
// track; a click lets the time selection or the clicked take in. Both run
// `track.clipset_promote`. Where the lanes lie and what a swipe or click
// promotes is plain arithmetic here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/state/edit_layout.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::edit_window::tracks {

inline constexpr double kPromoteCrossfadeMs = 10.0;

// The lanes of the versions that do not play, in version order, stacked
// from the main lane's bottom; none unless the track's view is "clipsets".
std::vector<std::pair<std::size_t, layout::Rect>> version_lanes(const davud_model::track::Track& track,
                                                                const layout::Rect& main_lane);

// The sample under a swipe at x: the timeline position of x kept within the
// timeline, at least 0, on the grid when the edit mode or the snap flag says so.
std::int64_t swipe_position(const davud_model::session::Session& session, const layout::Rect& timeline, float x);

// What a click at sample c on version `clipset` lets in: the time selection
// when it holds c, else the first take of that version under c; none else.
std::optional<std::pair<std::int64_t, std::int64_t>> click_promotion(const davud_model::session::Session& session,
                                                                     const davud_model::track::Track& track,
                                                                     std::size_t clipset, std::int64_t c);

// The parameters of `track.clipset_promote` for [start, end) of version
// `clipset`: the selected tracks when this one is among them, else it alone.
nlohmann::ordered_json promote_params(const davud_model::session::Session& session, davud_model::TrackId track,
                                      std::size_t clipset, std::int64_t start, std::int64_t end);

// Draws the version lanes of a row and handles their swipes and clicks.
void clipset_lanes(AppCore& core, const davud_model::track::Track& track, const layout::Rect& row,
                   const layout::Rect& timeline);

}  // namespace davud_ui::edit_window::tracks
