#pragma once
// The marker rulers: the session's markers drawn as coloured flags with
// their names on rows "markers", "markers2" ... "markers5" and "chords",
// and the pointer on them: a click recalls a marker (Alt+click deletes it),
// a double-click renames it or adds one on an empty place, a drag moves it.
// The decisions are plain functions; `marker_row` gathers the toolkit's
// input and runs the commands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/markers.h"
#include "davud/model/session.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/state/edit_scroll.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::edit_window::rulers {

// Where a drawn marker answers the pointer: its flag and its name.
struct MarkerHit {
  layout::Rect rect;
  std::uint64_t id = 0;
};
// The hit rectangles of the frame, in drawing order.
using MarkerHits = std::vector<MarkerHit>;

// A marker being dragged, kept between frames.
struct MarkerDrag {
  std::uint64_t id = 0;
  float grab_dx = 0.0F;  // press x less the marker's x at the press
  std::uint8_t ruler = 0;
};

// The marker ruler a row shows: 1..5, "chords" is ruler 2; none for other ids.
std::optional<std::uint8_t> marker_ruler_number(std::string_view id) noexcept;
// Row 1 shows markers of ruler 0 and 1; rows 2..5 those of their own number.
bool shows_marker(std::uint8_t row_ruler, std::uint8_t marker_ruler) noexcept;
// The flag colour: the marker's own (vivid when asked), else amber.
widgets::Rgba marker_colour(const davud_model::markers::MarkerEntry& marker, bool vivid);

// The marker whose hit rectangle (the last drawn first) lies on the row and
// holds the point, edges included; none when it is not in the session.
const davud_model::markers::MarkerEntry* marker_under(const davud_model::session::Session& session,
                                                      const MarkerHits& hits, const layout::Rect& row,
                                                      const layout::Rect& timeline, scroll::Point point);

// Where a dragged marker lands for a pointer at x: never before 0, on the
// grid in the Grid modes or with "edit.snap_to_grid".
std::int64_t marker_drag_target(const davud_model::session::Session& session, float timeline_left, float pointer_x,
                                float grab_dx);

enum class MarkerClick : std::uint8_t { None, Rename, Add, Recall, Delete, PlaceCursor };
// What a primary click on a marker row does. The first click of a double
// click has already acted (with Alt it deleted the marker under it), so an
// Alt double-click that finds no marker adds none in the deleted one's place.
MarkerClick marker_click(bool double_click, bool alt, bool on_marker) noexcept;

// The command a click runs, as (id, parameters); none for a click that runs
// no command (rename, cursor placing, nothing).
struct MarkerCommand {
  std::string id;
  nlohmann::ordered_json params;
};
std::optional<MarkerCommand> marker_click_command(MarkerClick click, const davud_model::markers::MarkerEntry* marker,
                                                  std::int64_t pointer_position, std::uint8_t ruler);

// Draws one marker row, appends its markers' hit rectangles and handles the
// pointer on it. `painter` is the window's draw list.
void marker_row(AppCore& core, ImDrawList& painter, const layout::Rect& row, const layout::Rect& timeline,
                std::string_view id, MarkerHits& hits);
// The rename field of a marker opened by a double-click; call once a frame.
void marker_rename_popup(AppCore& core);

}  // namespace davud_ui::edit_window::rulers
