#pragma once
// Drawing the rulers' rows on the toolkit's draw list: a row's name in the
// name column, for the time-format rows their ticks and labels, clipped to
// the timeline's width, and the BPM editor's graph. Interaction (placing the cursor) belongs to the
// caller, which holds the application.

#include <optional>
#include <string_view>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/edit_window/ruler_ticks.h"
#include "davud/ui/edit_window/tempo_graph.h"

struct ImDrawList;

namespace davud_ui::edit_window::rulers {

// The row's name right-aligned at the strip's left + 138, vertically centred.
void draw_row_name(ImDrawList& painter, const layout::Rect& strip, const layout::Rect& row, std::string_view id);

// A tick as drawn: its x and whether it is major.
struct DrawnTick {
  float x = 0.0F;
  bool major = true;
};

// The ticks and labels of a time-format row (none for other ids); with
// last_row, the line along its bottom. Returns the ticks drawn.
std::vector<DrawnTick> draw_time_row(ImDrawList& painter, const davud_model::session::Session& session,
                                     const layout::Rect& row, const layout::Rect& timeline, std::string_view id,
                                     bool last_row);

using Point = scroll::Point;

// The BPM editor's picture: background, BPM grid, the tempo staircase and
// its points, and the previews of a stroke in progress or of the hover
// point. `hover` is the pointer clamped into the graph, when it hovers.
void draw_tempo_graph(ImDrawList& painter, const TempoGraph& graph, const TempoStroke* stroke,
                      std::optional<Point> hover);
// "120.0 BPM" beside a point, kept inside the timeline's right edge.
void said_tempo(ImDrawList& painter, float right, float top, float x, float y, double bpm);

}  // namespace davud_ui::edit_window::rulers
