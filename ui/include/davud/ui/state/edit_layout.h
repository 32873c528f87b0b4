#pragma once
// The edit window's geometry: the timeline rectangle, one rectangle per
// visible track row, the row scroll and the memories of the scroll and height
// gestures; the optional header columns and the height of a track's row.
// Pure data and arithmetic: nothing here draws.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_ui::edit_window::layout {

// A rectangle in points: left, top, right, bottom.
struct Rect {
  float left = 0.0F;
  float top = 0.0F;
  float right = 0.0F;
  float bottom = 0.0F;

  float width() const noexcept { return right - left; }
  float height() const noexcept { return bottom - top; }
  bool has_area() const noexcept { return width() > 0.0F && height() > 0.0F; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr float kHeaderBaseWidth = 150.0F;
inline constexpr float kRowGap = 1.0F;
// The rows may scroll this far past their end, never above their start.
inline constexpr float kScrollPastEnd = 40.0F;
inline constexpr float kClipsetLaneHeight = 46.0F;
inline constexpr float kMinTrackHeight = 16.0F;
inline constexpr float kMaxTrackHeight = 440.0F;

// One optional column between the track header and the lanes.
struct HeaderColumn {
  std::string_view key;    // "edit_view." + key switches it on
  std::string_view label;  // its name in the sections menu
  std::string_view title;  // its heading in the column title strip
  float width = 0.0F;
};

// All columns in their fixed order.
const std::vector<HeaderColumn>& header_columns();
// The shown columns in table order: all of them under "edit_view.all", else
// those whose own flag is set.
std::vector<HeaderColumn> edit_columns(const davud_model::session::EditState& edit);
// 150 plus the columns' widths.
float header_width(const std::vector<HeaderColumn>& columns) noexcept;

// The row height without the gap: the TrackHeight's points plus 46 for
// every clip set beyond the first when the track shows all its clip sets.
float track_height(const davud_model::track::Track& track) noexcept;
// The track's main lane within its row: the timeline's width, the
// TrackHeight's points high from the row's top (no clip-set lanes).
Rect lane_rect(const davud_model::track::Track& track, const Rect& row, const Rect& timeline) noexcept;

// The tracks the rows show, in session order: not hidden and not below a
// closed folder (a chain of more than 64 folders hides the track).
std::vector<const davud_model::track::Track*> visible_tracks(const davud_model::session::Session& session);

// The parts of the main area: the header column left of the lanes, the
// ruler band and column titles above them, the scroll bars right of and
// below them.
struct MainGeometry {
  float header_width = 0.0F;  // 150 plus the shown columns
  float ruler_band = 0.0F;    // 6 plus the rulers' heights
  float title_height = 0.0F;  // 16 when any column is shown
  Rect timeline;              // the lanes
  Rect top_strip;             // rulers and column titles, full width
  Rect corner;                // above the headers, left of the rulers
};
inline constexpr float kVerticalBarWidth = 12.0F;
inline constexpr float kHorizontalBarHeight = 14.0F;
inline constexpr float kColumnTitleHeight = 16.0F;
// `ruler_rows` is the sum of the shown rulers' own heights.
MainGeometry main_geometry(const Rect& area, const std::vector<HeaderColumn>& columns, float ruler_rows) noexcept;
// The smallest area the timeline is drawn in without scrolling as a page:
// 150 + 64 + the columns wide, 100 + the rulers high.
std::pair<float, float> minimum_size(const std::vector<HeaderColumn>& columns, float ruler_rows) noexcept;

// One Alt-wheel gesture over the track heights.
struct HeightWheel {
  std::vector<std::pair<davud_model::TrackId, float>> base;  // heights when it began, in row order
  double at = 0.0;         // input time of its last step, seconds
  float log_factor = 0.0F;  // ln of the factor applied to base so far

  // A base height under the gesture's factor: clamped to 16..440 and rounded.
  float height(float base_height) const noexcept;
};

// The quick mix strip's open value key.
struct QuickMixKey {
  davud_model::TrackId track;
  float x = 0.0F;
  float y = 0.0F;
  float value = 0.0F;
  bool control = false;
};

struct EditLayout {
  // ---- reported by the control server, in this order ----
  Rect timeline;
  std::vector<std::pair<davud_model::TrackId, Rect>> rows;  // screen rectangles, scroll applied
  float scroll_y = 0.0F;   // how far the rows are scrolled up, >= 0
  float content_h = 0.0F;  // all rows with their gaps
  std::optional<float> zoom_back;  // scroll_y kept while the zoom toggle is on
  bool follow_hold = false;        // following the play cursor held off by the user's scrolling
  std::int64_t last_scroll = 0;    // the view's scroll seen in the previous frame
  std::optional<std::int64_t> last_follow_to;  // where following last put the view

  // ---- memory only ----
  std::optional<HeightWheel> height_wheel;
  std::optional<std::int64_t> play_start_scroll;
  std::optional<QuickMixKey> quick_mix;
  double pan_remainder = 0.0;                    // the fraction of a sample left by the last pan
  std::pair<float, float> wheel_travel{0.0F, 0.0F};  // |travel| of the scroll gesture, up to 6 points
  bool wheel_alt = false;                         // the scroll gesture began with Alt held

  float timeline_width() const noexcept { return timeline.width(); }
  // The largest scroll_y for a timeline of that height.
  float max_scroll_y(float visible_height) const noexcept;
  // Scrolls the rows by dy within 0 .. content_h - visible height + 40.
  void scroll_by(float dy, float visible_height) noexcept;
  // Lays the visible tracks out from the timeline's top less scroll_y, each
  // row from the area's left edge to the timeline's right edge.
  void rebuild_rows(const davud_model::session::Session& session, float area_left);

  // {"timeline", "rows", "scroll_y", "content_h", "zoom_back", "follow_hold",
  // "last_scroll", "last_follow_to"}; numbers that are not finite as null.
  // The rectangles less `origin`: the main window's corner gives them in the
  // window's own points.
  nlohmann::ordered_json to_json(std::array<float, 2> origin = {0.0F, 0.0F}) const;
};

}  // namespace davud_ui::edit_window::layout
