#pragma once
// The track header of an edit window row: the colour strip, the options (or
// folder) button, the name plate with rename in place and its tooltip, the
// versions button, the keys and selectors, the height edge, the reorder drag
// of the plate and the level meter. Where each element lies for a kind and a
// row height is plain arithmetic here; `track_header` draws and handles one
// header per frame and changes the document only through named commands.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/layout/rect.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/look/theme.h"

struct ImDrawList;

namespace davud_ui::edit_window::tracks {

// Folder levels above a track: 0 at the top level, one more per enclosing
// folder found in the session's list; a chain of 6 or more counts 6.
std::size_t folder_depth(const davud_model::session::Session& session, const davud_model::track::Track& track);

}  // namespace davud_ui::edit_window::tracks

namespace davud_ui::edit_window::header {

using layout::Rect;

// The same rectangle as the widget kit takes it.
inline davud_kit::layout::Rect as_kit(const Rect& r) noexcept { return {r.left, r.top, r.right, r.bottom}; }

inline constexpr float kKeyBarWidth = 14.0F;
inline constexpr float kHeaderWidth = 136.0F;  // from the key bar's right edge to the header columns

// Where a header's elements lie on screen; absent ones are not shown.
struct HeaderLayout {
  Rect strip;
  Rect options;
  Rect plate;
  std::optional<Rect> versions;
  std::array<std::optional<Rect>, 4> keys;  // record, input, solo, mute
  std::optional<Rect> view;
  std::optional<Rect> automation;
  std::optional<Rect> input;
  Rect meter;
  Rect edge;
};

// The layout of a header rectangle for a track kind, `depth` folder levels
// deep; `io_column` tells whether the I/O header column (which carries the
// input selector) is shown.
HeaderLayout header_layout(const Rect& header, davud_model::track::TrackKind kind, std::size_t depth,
                           bool io_column);

// The plate's text: the name, after the 1-based position in the track list
// and two spaces while "edit_view.track_number" is set.
std::string plate_label(const davud_model::session::Session& session, const davud_model::track::Track& track);

// The plate text must be cut (and the tooltip shown) when wider than the plate less 3.
bool plate_text_cut(float text_width, const Rect& plate) noexcept;

// The header's version of the track colour: vivid while the vivid look is on.
theme::TrackColour header_colour(const davud_model::track::Track& track);

// The version menu's rows: (label, command, parameters, checked), the
// three version commands first, then every version by name.
struct VersionMenuRow {
  std::string label;
  std::string command;
  nlohmann::ordered_json params;
  bool checked = false;
};
std::vector<VersionMenuRow> version_menu_rows(const davud_model::track::Track& track);
// The version menu inside an open popup.
void clipset_menu(const Host& host, const davud_model::track::Track& track);

// One header for one frame, drawn into the current window.
void track_header(const Host& host, const davud_model::track::Track& track, const Rect& rect, bool selected,
                  theme::Colour background);

// The header side of a row: the header columns, the header background and
// colour strip, the bottom separator, the loose-fader key, the top highlight
// and the header itself, for the row `row` whose lanes begin at `timeline.left`.
void row_header(const Host& host, ImDrawList& painter, const davud_model::track::Track& track, const Rect& row,
                const Rect& timeline, const std::vector<layout::HeaderColumn>& columns);
// An inactive track's row, header and lanes, shaded over everything the row drew.
void inactive_shade(ImDrawList& painter, const davud_model::track::Track& track, const Rect& row,
                    const Rect& timeline);

}  // namespace davud_ui::edit_window::header
