/*
 * Works out where the edit window's header columns, timeline and track rows lie, and how far the
 * rows can scroll. The column choice sets the header width, which sets the timeline's left edge;
 * rebuild_rows then stacks the visible tracks from the timeline's top, shifted up by scroll_y. So
 * timeline has to be set before the rows are rebuilt. The resulting state can be written out as
 * JSON relative to a given origin.
 */
#include "davud/ui/state/edit_layout.h"

#include <algorithm>
#include <cmath>

namespace davud_ui::edit_window::layout {

namespace {

nlohmann::ordered_json number_or_null(double value) {
  // JSON has no way to write NaN or infinity, so they become null.
  if (!std::isfinite(value)) return nullptr;
  return value;
}

nlohmann::ordered_json rect_json(const Rect& r) {
  return nlohmann::ordered_json::array(
      {number_or_null(r.left), number_or_null(r.top), number_or_null(r.right), number_or_null(r.bottom)});
}

}  // namespace

const std::vector<HeaderColumn>& header_columns() {
  static const std::vector<HeaderColumn> columns = {
      {"instruments", "Instruments", "INSTRUMENT", 75.0F},
      {"inserts_ae", "Modules 1\u20135", "MODULES 1\u20135", 75.0F},
      {"inserts_fj", "Modules 6\u201310", "MODULES 6\u201310", 75.0F},
      {"sends_ae", "Sends 1\u20135", "SENDS 1\u20135", 75.0F},
      {"sends_fj", "Sends 6\u201310", "SENDS 6\u201310", 75.0F},
      {"io", "I/O", "I/O", 94.0F},
      {"comments", "Note", "NOTE", 75.0F},
  };
  return columns;
}

std::vector<HeaderColumn> edit_columns(const davud_model::session::EditState& edit) {
  // The "all" flag overrides the single column flags without changing them. The result keeps the
  // order of header_columns, whatever order the flags were set in.
  const bool all = edit.flag("edit_view.all");
  std::vector<HeaderColumn> shown;
  for (const HeaderColumn& column : header_columns()) {
    if (all || edit.flag(std::string("edit_view.") + std::string(column.key))) shown.push_back(column);
  }
  return shown;
}

float header_width(const std::vector<HeaderColumn>& columns) noexcept {
  float width = kHeaderBaseWidth;
  for (const HeaderColumn& column : columns) width += column.width;
  return width;
}

MainGeometry main_geometry(const Rect& area, const std::vector<HeaderColumn>& columns, float ruler_rows) noexcept {
  MainGeometry g;
  g.header_width = header_width(columns);
  g.ruler_band = 6.0F + ruler_rows;
  // The title strip takes no height when no column is shown. With area.top 0, no columns and
  // ruler_rows 40, the ruler band is 46 and the timeline starts at 46.
  g.title_height = columns.empty() ? 0.0F : kColumnTitleHeight;
  g.timeline = {area.left + g.header_width, area.top + g.title_height + g.ruler_band, area.right - kVerticalBarWidth,
                area.bottom - kHorizontalBarHeight};
  g.top_strip = {area.left, area.top, area.right, g.timeline.top};
  g.corner = {area.left, area.top, g.timeline.left, g.timeline.top};
  return g;
}

std::pair<float, float> minimum_size(const std::vector<HeaderColumn>& columns, float ruler_rows) noexcept {
  return {header_width(columns) + 64.0F, 100.0F + ruler_rows};
}

// In the clipsets view each clipset after the first adds one lane below the track: three clipsets
// add two lanes. In any other view, or with a single clipset, the height is the track's own.
float track_height(const davud_model::track::Track& track) noexcept {
  float extra = 0.0F;
  if (track.view == "clipsets" && track.clipsets.size() > 1) {
    extra = kClipsetLaneHeight * static_cast<float>(track.clipsets.size() - 1);
  }
  return track.height.points() + extra;
}

Rect lane_rect(const davud_model::track::Track& track, const Rect& row, const Rect& timeline) noexcept {
  // Uses the track's own height, not row's, so the extra clipset lanes are left out.
  return {timeline.left, row.top, timeline.right, row.top + track.height.points()};
}

// The pointers lead into session.tracks and hold only as long as that session's track list is
// neither changed nor replaced.
std::vector<const davud_model::track::Track*> visible_tracks(const davud_model::session::Session& session) {
  std::vector<const davud_model::track::Track*> shown;
  for (const davud_model::track::Track& track : session.tracks) {
    if (session.track_shown(track)) shown.push_back(&track);
  }
  return shown;
}

// The factor is kept as a logarithm, so equal wheel steps scale by equal ratios: a log_factor of
// 0.693 doubles a base of 40 to 80, if the limits allow it. Rounding comes last, so the result is
// a whole number of points.
float HeightWheel::height(float base_height) const noexcept {
  const float scaled = base_height * std::exp(log_factor);
  return std::round(std::clamp(scaled, kMinTrackHeight, kMaxTrackHeight));
}

float EditLayout::max_scroll_y(float visible_height) const noexcept {
  return std::max(content_h - visible_height + kScrollPastEnd, 0.0F);
}

void EditLayout::scroll_by(float dy, float visible_height) noexcept {
  const float target = scroll_y + dy;
  // std::clamp passes NaN through, which would leave scroll_y unusable for every later step.
  if (std::isnan(target)) return;
  scroll_y = std::clamp(target, 0.0F, max_scroll_y(visible_height));
}

// Sets content_h before clamping, because max_scroll_y reads it. With timeline.top 100 and
// scroll_y 30 the first row starts at 70. Each row is followed by kRowGap, the last one too, and
// content_h counts those gaps.
void EditLayout::rebuild_rows(const davud_model::session::Session& session, float area_left) {
  rows.clear();
  const auto tracks = visible_tracks(session);
  float total = 0.0F;
  for (const davud_model::track::Track* track : tracks) total += track_height(*track) + kRowGap;
  content_h = total;
  // Fewer or lower rows than the scroll went past (tracks deleted, a smaller
  // project, a folder closed) bring the last of them back into view.
  if (!(scroll_y >= 0.0F)) scroll_y = 0.0F;
  scroll_y = std::min(scroll_y, max_scroll_y(timeline.height()));
  float y = timeline.top - scroll_y;
  for (const davud_model::track::Track* track : tracks) {
    const float h = track_height(*track);
    rows.emplace_back(track->id, Rect{area_left, y, timeline.right, y + h});
    y += h + kRowGap;
  }
}

nlohmann::ordered_json EditLayout::to_json(std::array<float, 2> origin) const {
  // The origin is subtracted from every edge, so sizes stay as they are and only positions change.
  const auto moved = [&](const Rect& r) {
    return rect_json(
        Rect{r.left - origin[0], r.top - origin[1], r.right - origin[0], r.bottom - origin[1]});
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["timeline"] = moved(timeline);
  nlohmann::ordered_json row_list = nlohmann::ordered_json::array();
  for (const auto& [id, rect] : rows) {
    row_list.push_back(nlohmann::ordered_json::array({id.value, moved(rect)}));
  }
  out["rows"] = std::move(row_list);
  out["scroll_y"] = number_or_null(scroll_y);
  out["content_h"] = number_or_null(content_h);
  out["zoom_back"] = zoom_back ? number_or_null(*zoom_back) : nlohmann::ordered_json(nullptr);
  out["follow_hold"] = follow_hold;
  out["last_scroll"] = last_scroll;
  out["last_follow_to"] = last_follow_to ? nlohmann::ordered_json(*last_follow_to) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace davud_ui::edit_window::layout
