#pragma once
// What lies over the lanes once the rows are drawn: marker lines, the
// selection marks or the blinking edit cursor, the play cursor, and the view
// following the play cursor during playback (its only document change: a
// "view.scroll"). The rules are plain functions; `overlay` draws.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/model/ids.h"
#include "davud/model/markers.h"
#include "davud/model/session.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui::edit_window::overlay {

inline constexpr double kBlinkHalf = 0.5;  // seconds on, then seconds off

// Whether the edit state's scrolling follows the play cursor.
bool follows(std::string_view scrolling) noexcept;
// One frame of the follow rule during playback, with the play cursor inside
// the lanes or not; updates the layout's memory and tells whether the view
// is to jump to the play position.
bool follow_step(layout::EditLayout& layout, bool following, bool play_inside, std::int64_t scroll,
                 std::int64_t play) noexcept;

// The blinking edit cursor: shown for the first half second after a restart,
// then every other half second; and when the next flip is due, in seconds.
bool blink_shows(double since, double now) noexcept;
double blink_next_flip(double since, double now) noexcept;

// The line of a marker over the lanes: amber without a colour, else the
// colour at 0.4 with alpha 102.
widgets::Rgba marker_line_colour(const davud_model::markers::MarkerEntry& marker, bool vivid);

// The span from the first start to the last end of the selected clips found
// on the tracks' active versions; none when none is found.
std::optional<std::pair<std::int64_t, std::int64_t>> selected_clips_span(const davud_model::session::Session& session);

// The edit cursor's blink key: its position and the selected tracks.
struct BlinkRecord {
  std::int64_t position = 0;
  std::vector<davud_model::TrackId> tracks;
  double since = 0.0;
};

// Paints over `lanes` within `clip` on the window's draw list and runs the
// follow scroll.
void overlay(const Host& host, ImDrawList& painter, const layout::Rect& lanes, const layout::Rect& clip);

}  // namespace davud_ui::edit_window::overlay
