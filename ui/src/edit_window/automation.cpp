/*
 * Turns a track's automation lane into screen geometry, draws it, and finds which point or segment
 * the pointer is on. A parameter is first classed by value_kind, which picks its range and its
 * readout; lane_range then feeds auto_y, so drawing and hit testing share one vertical scale.
 * Horizontal positions come from the ruler's zoom through sample_x and x_sample, with x0 as the
 * screen origin. Nothing is cached here: each call reads the session and track it is given, and
 * lane points are expected in ascending position order.
 */
#include "davud/ui/edit_window/automation.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "davud/engine/cmd/mix/inserts.h"
#include "davud/model/automation.h"
#include "davud/model/console.h"
#include "davud/time/saturating.h"
#include "davud/ui/edit_window/ruler_ticks.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::automation {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationPoint;
using Kind = AutoParam::Kind;

namespace {

ImVec2 at(Point p) { return {p.x, p.y}; }

// Null when the track holds no lane for this parameter; the callers test for it before touching
// points.
const AutomationLane* lane_of(const davud_model::track::Track& track, const AutoParam& param) {
  return track.lane(param);
}

// Kind and range are looked up once and reused for every point of a lane, since for a plugin
// parameter the range comes from a search through the plugin's parameter list.
struct Scale {
  ValueKind kind;
  float min;
  float max;
};

Scale scale_of(const davud_model::track::Track& track, const AutoParam& param) {
  const auto [min, max] = lane_range(track, param);
  return {value_kind(param), min, max};
}

// A point's height: mute values snapped, all clamped into the range.
float point_y(const layout::Rect& rect, const Scale& s, float value) {
  return auto_y(rect, s.min, s.max, shown_value(s.kind, s.min, s.max, value));
}

void circle(ImDrawList& painter, Point p, float radius, widgets::Rgba fill, widgets::Rgba outline, float width) {
  painter.AddCircleFilled(at(p), radius, widgets::packed(fill));
  painter.AddCircle(at(p), radius, widgets::packed(outline), 0, width);
}

}  // namespace

// Sends share the kind of the matching track control, so a send level gets the same range and
// readout as the volume. Anything not matched above falls out of the switch as Plugin.
ValueKind value_kind(const AutoParam& param) noexcept {
  switch (param.kind) {
    case Kind::Volume:
    case Kind::SendLevel:
      return ValueKind::Level;
    case Kind::Pan:
    case Kind::SendPan:
      return ValueKind::Pan;
    case Kind::Mute:
    case Kind::SendMute:
      return ValueKind::Mute;
    case Kind::Plugin:
      break;
  }
  return ValueKind::Plugin;
}

// Fixed ranges for the mixer kinds: decibels for levels, -1 to 1 for pan, 0 to 1 for mute. Only
// plugin parameters need the track, to find the insert that owns them.
std::pair<float, float> lane_range(const davud_model::track::Track& track, const AutoParam& param) {
  switch (value_kind(param)) {
    case ValueKind::Level:
      return {-60.0F, 12.0F};
    case ValueKind::Pan:
      return {-1.0F, 1.0F};
    case ValueKind::Mute:
      return {0.0F, 1.0F};
    case ValueKind::Plugin:
      break;
  }
  return plugin_range(track, param);
}

// The index is either a reserved slot value or a position in the insert list, so the reserved
// values are compared first. An empty slot, an index past the end, a plugin without info or an
// unknown parameter id all give 0 to 1, which keeps the lane drawable.
std::pair<float, float> plugin_range(const davud_model::track::Track& track, const AutoParam& param) {
  constexpr std::pair<float, float> fallback{0.0F, 1.0F};
  if (param.kind != Kind::Plugin) return fallback;
  // An empty, reversed or NaN range fails min < max and is replaced, so callers get a range with
  // some width.
  const auto usable = [&](float min, float max) { return min < max ? std::pair{min, max} : fallback; };
  if (param.index == davud_model::automation::kConsoleSlot) {
    const auto* info = davud_model::console::Channel::info(param.param);
    return info != nullptr ? usable(info->min, info->max) : fallback;
  }
  const davud_model::mixer::Insert* insert = nullptr;
  if (param.index == davud_model::automation::kInstrumentSlot) {
    if (track.instrument) insert = &*track.instrument;
  } else if (param.index < track.mixer.inserts.size() && track.mixer.inserts[param.index]) {
    insert = &*track.mixer.inserts[param.index];
  }
  if (insert == nullptr) return fallback;
  const auto info = davud_engine::cmd::clap::plugin_info(insert->plugin);
  if (!info) return fallback;
  for (const auto& p : info->params) {
    if (p.id == param.param) return usable(p.min, p.max);
  }
  return fallback;
}

// Maps a value to a height, leaving 4 pixels free at top and bottom. With bottom 100, height 48
// and a range of -60 to 12, the value 0 gives t = 60/72 = 0.833 and y = 96 - 40 * 0.833 = 62.7.
// Values outside the range sit on its edge, and the tiny minimum divisor covers a range of no
// width.
float auto_y(const layout::Rect& rect, float min, float max, float value) noexcept {
  float t = (std::clamp(value, min, max) - min) / std::max(max - min, 0.000001F);
  if (!(t >= 0.0F)) t = 0.0F;  // NaN sits on the bottom line
  t = std::min(t, 1.0F);
  return rect.bottom - 4.0F - (rect.height() - 8.0F) * t;
}

// The inverse of auto_y with the same 4 pixel margins: y 62.7 in that rectangle gives back about 0
// dB. A pointer above or below the usable band yields max or min.
float auto_value(const layout::Rect& rect, float min, float max, float y) noexcept {
  float t = (rect.bottom - 4.0F - y) / (rect.height() - 8.0F);
  // Written as a negated test so that NaN, which a rectangle exactly 8 pixels high can produce
  // from 0/0, also becomes 0.
  if (!(t >= 0.0F)) t = 0.0F;
  t = std::min(t, 1.0F);
  return min + t * (max - min);
}

// Mute is drawn as two levels only: 0.5 and above goes to the top of the range, anything less to
// the bottom. Other kinds pass through unchanged.
float shown_value(ValueKind kind, float min, float max, float value) noexcept {
  if (kind != ValueKind::Mute) return value;
  return value >= 0.5F ? max : min;
}

// The track's view names the lane to show when it parses as a parameter. With any other view, aux,
// master and VCA tracks fall back to volume, while the remaining kinds show no automation.
std::optional<AutoParam> shown_automation(const davud_model::track::Track& track) {
  if (auto parsed = AutoParam::parse(track.view)) return parsed;
  using davud_model::track::TrackKind;
  if (track.kind == TrackKind::Aux || track.kind == TrackKind::Master || track.kind == TrackKind::Vca) {
    return AutoParam::volume();
  }
  return std::nullopt;
}

float sample_x(const davud_model::session::Session& session, float x0, std::int64_t sample) noexcept {
  return rulers::x_of(session.edit.zoom, x0, sample);
}

std::int64_t x_sample(const davud_model::session::Session& session, float x0, float x) noexcept {
  return rulers::position_at(session.edit.zoom, x0, x);
}

// The value a lane has while it holds no points: the mixer's own setting for volume and pan, and 0
// for the rest, which reads as 0 dB for a send level and as not muted for a mute. A pan index
// beyond the mixer's list counts as centre.
float default_value(const davud_model::track::Track& track, const AutoParam& param) noexcept {
  if (param.kind == Kind::Volume) return track.mixer.volume_db;
  if (param.kind == Kind::Pan) return param.index < track.mixer.pan.size() ? track.mixer.pan[param.index] : 0.0F;
  return 0.0F;
}

// Builds the polyline from the left edge of the rectangle to the right one, both ends included.
// Interior vertices come from the points in view, so the result has at least two entries even for
// an empty lane, which becomes a flat line at the default value.
std::vector<Point> automation_line(const davud_model::session::Session& session,
                                   const davud_model::track::Track& track, const AutoParam& param, float x0,
                                   const layout::Rect& rect) {
  const Scale s = scale_of(track, param);
  const float fallback = default_value(track, param);
  const AutomationLane* lane = lane_of(track, param);
  std::vector<Point> line;
  if (lane == nullptr || lane->points.empty()) {
    const float y = point_y(rect, s, fallback);
    line.push_back({rect.left, y});
    line.push_back({rect.right, y});
    return line;
  }
  const auto value_under = [&](float x) { return lane->value_at(x_sample(session, x0, x), fallback); };
  // The left edge takes the lane's value at that position, so a segment that began out of view
  // enters at the right height.
  line.push_back({rect.left, point_y(rect, s, value_under(rect.left))});
  const auto& points = lane->points;
  if (s.kind == ValueKind::Mute) {
    for (const AutomationPoint& p : points) {
      const float x = sample_x(session, x0, p.at);
      if (!(x > rect.left && x < rect.right)) continue;
      // A mute steps instead of sloping: one vertex keeps the previous height up to the change,
      // the next jumps to the new one. This relies on line already holding its left-edge vertex.
      line.push_back({x, line.back().y});
      line.push_back({x, point_y(rect, s, p.value)});
    }
    line.push_back({rect.right, line.back().y});
    return line;
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    const AutomationPoint& p = points[i];
    const float x = sample_x(session, x0, p.at);
    if (x > rect.left && x < rect.right) line.push_back({x, point_y(rect, s, p.value)});
    // A straight segment needs only its two ends; just the curved ones are sampled below. The last
    // point has no segment after it.
    if (i + 1 == points.size() || p.curve == 0.0F) continue;
    // The segment is cut to the visible part before sampling, so one that starts left of the view
    // is still drawn curved, and the cost depends on visible pixels rather than its full length.
    const float xa = std::max(x, rect.left);
    const float xb = std::min(sample_x(session, x0, points[i + 1].at), rect.right);
    // One sample per 3 pixels, at most 400: a visible width of 90 gives n = 30 and 29 vertices
    // between the ends. A segment wholly out of view has a negative width, which clamps to 0 and
    // adds none.
    const float steps = std::clamp((xb - xa) / 3.0F, 0.0F, 400.0F);
    const auto n = static_cast<int>(steps);
    for (int k = 1; n >= 2 && k < n; ++k) {
      const float xk = xa + static_cast<float>(k) * (xb - xa) / static_cast<float>(n);
      line.push_back({xk, point_y(rect, s, value_under(xk))});
    }
  }
  line.push_back({rect.right, point_y(rect, s, value_under(rect.right))});
  return line;
}

widgets::Rgba line_colour() { return widgets::themed(widgets::opaque(30, 32, 38), widgets::opaque(176, 184, 255)); }
widgets::Rgba label_colour() { return widgets::themed(widgets::opaque(68, 70, 76), widgets::opaque(138, 144, 158)); }
widgets::Rgba ink_colour() { return widgets::themed(widgets::opaque(24, 25, 28), widgets::opaque(228, 231, 238)); }

void draw_automation(ImDrawList& painter, const davud_model::session::Session& session,
                     const davud_model::track::Track& track, const AutoParam& param, float x0,
                     const layout::Rect& rect) {
  const widgets::Rgba line = line_colour();
  const auto points = automation_line(session, track, param, x0, rect);
  std::vector<ImVec2> drawn;
  drawn.reserve(points.size());
  for (const Point& p : points) drawn.push_back(at(p));
  painter.AddPolyline(drawn.data(), static_cast<int>(drawn.size()), widgets::packed(line), 1.5F);

  // Handles are painted after the line so that they cover it.
  if (const AutomationLane* lane = lane_of(track, param)) {
    const Scale s = scale_of(track, param);
    for (const AutomationPoint& p : lane->points) {
      const float x = sample_x(session, x0, p.at);
      // The 4 pixel margin lets a handle just outside the rectangle still show its edge: radius 3
      // plus half of the 1.5 outline reaches 3.75.
      if (!(x > rect.left - 4.0F && x < rect.right + 4.0F)) continue;
      circle(painter, {x, point_y(rect, s, p.value)}, 3.0F,
                                widgets::opaque(40, 40, 40), line, 1.5F);
    }
  }
  widgets::draw_text(painter, widgets::Family::Proportional, 10.0F, rect.left + 6.0F, rect.top + 9.0F,
                     widgets::Anchor::LeftCenter, label_colour(), param.label());
}

void draw_picked_point(ImDrawList& painter, const davud_model::session::Session& session,
                       const davud_model::track::Track& track, const AutoParam& param, std::int64_t position,
                       float x0, const layout::Rect& rect) {
  const AutomationLane* lane = lane_of(track, param);
  if (lane == nullptr) return;
  // The picked point is identified by its exact sample position, the value breakpoint_at returns.
  // If the point has since moved or gone, nothing is drawn.
  const auto found = std::find_if(lane->points.begin(), lane->points.end(),
                                  [&](const AutomationPoint& p) { return p.at == position; });
  if (found == lane->points.end()) return;
  const float x = sample_x(session, x0, found->at);
  if (x < rect.left - 6.0F || x > rect.right + 6.0F) return;
  const Point p{x, point_y(rect, scale_of(track, param), found->value)};
  const widgets::Rgba line = line_colour();
  widgets::Rgba halo = widgets::times(line, 0.22F);
  // The alpha is set outright to 56, about 0.22 of 255, in step with the factor applied to the
  // colour.
  halo.a = 56;
  painter.AddCircleFilled(at(p), 8.0F, widgets::packed(halo));
  circle(painter, p, 4.8F, widgets::white, line, 1.8F);
}

void draw_selected_points(ImDrawList& painter, const davud_model::session::Session& session,
                          const davud_model::track::Track& track, const AutoParam& param, float x0,
                          const layout::Rect& rect) {
  const AutomationLane* lane = lane_of(track, param);
  if (lane == nullptr) return;
  const auto& selection = session.edit.selection;
  const Scale s = scale_of(track, param);
  for (const AutomationPoint& p : lane->points) {
    // The selection is half-open: a point on its start is marked, one on its end is not, and an
    // empty selection marks nothing.
    if (p.at < selection.start || p.at >= selection.end) continue;
    const float x = sample_x(session, x0, p.at);
    if (!(x > rect.left - 5.0F && x < rect.right + 5.0F)) continue;
    circle(painter, {x, point_y(rect, s, p.value)}, 4.5F, ink_colour(),
                              line_colour(), 1.5F);
  }
}

// Returns the position of the point nearest the pointer within 6 pixels, measured diagonally. At
// equal distance the earlier point wins, because a later one must be strictly closer.
std::optional<std::int64_t> breakpoint_at(const davud_model::session::Session& session, float x0,
                                          const layout::Rect& rect, const davud_model::track::Track& track,
                                          const AutoParam& param, float pointer_x, float pointer_y) {
  const AutomationLane* lane = lane_of(track, param);
  if (lane == nullptr) return std::nullopt;
  const auto [min, max] = lane_range(track, param);
  std::optional<std::int64_t> best;
  float best_distance = std::numeric_limits<float>::infinity();
  for (const AutomationPoint& p : lane->points) {
    const float dx = sample_x(session, x0, p.at) - pointer_x;
    const float dy = auto_y(rect, min, max, p.value) - pointer_y;
    const float distance = std::hypot(dx, dy);
    if (!(distance <= 6.0F) || distance >= best_distance) continue;
    best = p.at;
    best_distance = distance;
  }
  return best;
}

// Finds the curve segment under the pointer, within 7 pixels vertically. Mute lanes are excluded
// since their steps have no curve.
std::optional<LineHit> line_at(const davud_model::session::Session& session, float x0, const layout::Rect& rect,
                               const davud_model::track::Track& track, const AutoParam& param, float pointer_x,
                               float pointer_y) {
  const AutomationLane* lane = lane_of(track, param);
  if (lane == nullptr || value_kind(param) == ValueKind::Mute) return std::nullopt;
  const auto& points = lane->points;
  const std::int64_t p = x_sample(session, x0, pointer_x);
  // The first point strictly after the pointer ends the segment and the one before it starts it.
  // With points at 100 and 200, position 100 gives i = 1, so the segment is 100 to 200.
  const auto i = static_cast<std::size_t>(std::upper_bound(points.begin(), points.end(), p,
                                                           [](std::int64_t pos, const AutomationPoint& q) {
                                                             return pos < q.at;
                                                           }) -
                                          points.begin());
  // Before the first point or from the last one onwards there is no segment between two points.
  if (i == 0 || i >= points.size()) return std::nullopt;
  const AutomationPoint& left = points[i - 1];
  const AutomationPoint& right = points[i];
  const auto [min, max] = lane_range(track, param);
  const float y = auto_y(rect, min, max, lane->value_at(p, 0.0F));
  // Between equal values a curve would change nothing visible, so a flat segment is not a hit.
  if (!(std::abs(pointer_y - y) <= 7.0F) || left.value == right.value) return std::nullopt;
  return LineHit{left.at, left.curve, right.value > left.value};
}

// Slots 0 to 25 become the letters a to z; from 26 on the number itself is written, so 26 gives
// "26".
std::string slot_id(std::uint8_t slot) {
  if (slot < 26) return std::string(1, static_cast<char>('a' + slot));
  return std::to_string(slot);
}

std::string automation_id(const AutoParam& param) { return param.text_id(); }

std::string readout(const AutoParam& param, float value) {
  switch (value_kind(param)) {
    case ValueKind::Level:
      // Just above the -60 floor the text turns to minus infinity, so a value that would print as
      // -60.0 does not look like a real level.
      if (value <= -59.95F) return "-∞ dB";
      return fmt::format("{:+.1f} dB", value);
    case ValueKind::Pan: {
      // Pan as a percentage per side: 0.25 gives "R 25%", -0.5 gives "L 50%", and what rounds to 0
      // gives "C". NaN counts as centre.
      const std::int64_t wide = std::isnan(value) ? 0 : davud_time::round_to_i64(static_cast<double>(value) * 100.0);
      const auto n = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(wide, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
      if (n == 0) return "C";
      if (n > 0) return fmt::format("R {}%", n);
      // Widened before negating, because the smallest 32-bit value has no positive counterpart in
      // 32 bits.
      return fmt::format("L {}%", -static_cast<std::int64_t>(n));
    }
    case ValueKind::Mute:
      return std::string(i18n::tr(value >= 0.5F ? "Muted" : "Not Muted"));
    case ValueKind::Plugin:
      break;
  }
  return fmt::format("{:.2f}", value);
}

// Centres the box over the point with a 14 pixel gap: text of 40 by 12 at (100, 100) gives a box
// 52 by 18 with left 74 and top 68. Near the top of the screen it stops 2 pixels below the edge
// and may then cover the point.
layout::Rect readout_box(const layout::Rect& screen, float x, float y, float text_width, float text_height) noexcept {
  const float w = text_width + 12.0F;
  const float h = text_height + 6.0F;
  const float lowest = screen.left + 2.0F;
  // The upper bound is raised to at least the lower one, since std::clamp requires ordered bounds;
  // a box wider than the screen then starts at its left margin.
  const float left = std::clamp(x - w / 2.0F, lowest, std::max(lowest, screen.right - w - 2.0F));
  const float top = std::max(y - h - 14.0F, screen.top + 2.0F);
  return {left, top, left + w, top + h};
}

layout::Rect readout_at(float x, float y, std::string_view text) {
  const auto [tw, th] = widgets::text_size(widgets::Family::Monospace, 11.0F, text);
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const layout::Rect box = readout_box(layout::Rect{0.0F, 0.0F, size.x, size.y}, x, y, tw, th);
  // The foreground list is drawn over all windows, so the readout is not cut off at the lane's
  // edge.
  ImDrawList& painter = *ImGui::GetForegroundDrawList();
  const widgets::Rgba border = widgets::themed({21, 22, 27, 179}, {123, 129, 179, 179});
  painter.AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom),
                        widgets::packed(widgets::opaque(22, 22, 24)), 4.0F);
  painter.AddRect(ImVec2(box.left + 0.5F, box.top + 0.5F), ImVec2(box.right - 0.5F, box.bottom - 0.5F),
                  widgets::packed(border), 4.0F, 1.0F);
  widgets::draw_text(painter, widgets::Family::Monospace, 11.0F, box.left + 6.0F, box.top + 3.0F,
                     widgets::Anchor::LeftTop, ink_colour(), text);
  return box;
}

}  // namespace davud_ui::edit_window::automation
