#pragma once
// Drawing the rulers' rows on the toolkit's draw list: a row's name in the
// name column, and for the time-format rows their ticks and labels, clipped
// to the timeline's width. Interaction (placing the cursor) belongs to the
// caller, which holds the application.

#include <string_view>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/edit_window/layout.h"
#include "davud/ui/edit_window/ruler_ticks.h"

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

}  // namespace davud_ui::edit_window::rulers
