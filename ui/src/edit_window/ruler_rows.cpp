/*
 * Paints the ruler rows: a name, the ticks and labels of a time row, and the tempo graph with its
 * points, the stroke being drawn and a BPM readout. It reads the session and changes nothing in
 * it. Ticks and graph are each held inside a clip rect that is pushed first and popped last, so an
 * early return between the two would unbalance the painter. Later shapes cover earlier ones, which
 * fixes the order of grid, line, points and readout.
 */
#include "davud/ui/edit_window/ruler_rows.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::rulers {

namespace {

widgets::Rgba label_colour() { return widgets::themed(widgets::opaque(48, 50, 56), widgets::opaque(170, 176, 190)); }
widgets::Rgba tick_colour() { return widgets::themed(widgets::opaque(108, 111, 118), widgets::opaque(74, 80, 94)); }
widgets::Rgba edge_colour() { return widgets::themed(widgets::opaque(100, 103, 109), widgets::opaque(9, 10, 12)); }

}  // namespace

void draw_row_name(ImDrawList& painter, const layout::Rect& strip, const layout::Rect& row, std::string_view id) {
  const std::string_view name = ruler_name(id);
  // An id without a name paints nothing.
  if (name.empty()) return;
  const std::string_view shown = i18n::tr(name);
  const auto [w, h] = widgets::text_size(widgets::Family::Bold, 11.0F, shown);
  (void)h;
  // The text is right-aligned by its measured width to end 138 from the strip's left edge: a width
  // of 50 starts at 88.
  widgets::draw_text(painter, widgets::Family::Bold, 11.0F, strip.left + 138.0F - w, (row.top + row.bottom) / 2.0F,
                     widgets::Anchor::LeftCenter, label_colour(), shown);
}

std::vector<DrawnTick> draw_time_row(ImDrawList& painter, const davud_model::session::Session& session,
                                     const layout::Rect& row, const layout::Rect& timeline, std::string_view id,
                                     bool last_row) {
  std::vector<DrawnTick> drawn;
  const auto format = davud_time::format::from_id<davud_time::format::TimeFormat>(id);
  // An id that is no time format leaves before the clip rect is pushed, with an empty list.
  if (!format) return drawn;
  const auto& zoom = session.edit.zoom;
  painter.PushClipRect(ImVec2(timeline.left, row.top), ImVec2(timeline.right, row.bottom), true);
  const auto ticks = format_ticks(session, *format, visible_range(zoom, timeline));
  const ImU32 tick = widgets::packed(tick_colour());
  const float centre = (row.top + row.bottom) / 2.0F;
  drawn.reserve(ticks.size());
  for (const Tick& t : ticks) {
    const float x = x_of(zoom, timeline.left, t.position);
    drawn.push_back({x, t.major});
    // A filled column, not a line: the toolkit draws lines through pixel centres, half a point lower,
    // and the row's clip then takes that half off the bottom, leaving a minor tick 3 pixels tall.
    painter.AddRectFilled(ImVec2(x, t.major ? row.top + 2.0F : row.bottom - 4.0F), ImVec2(x + 1.0F, row.bottom), tick);
    // Minor ticks are recorded and painted but get no label.
    if (!t.major) continue;
    widgets::draw_text(painter, widgets::Family::Proportional, 11.0F, x + 3.0F, centre, widgets::Anchor::LeftCenter,
                       label_colour(), tick_label(session, *format, t.position));
  }
  if (last_row) {
    // Half a pixel above the bottom, so that the line stays inside the row's clip.
    painter.AddLine(ImVec2(timeline.left, row.bottom - 0.5F), ImVec2(timeline.right, row.bottom - 0.5F),
                    widgets::packed(edge_colour()), 1.0F);
  }
  painter.PopClipRect();
  return drawn;
}

}  // namespace davud_ui::edit_window::rulers

namespace davud_ui::edit_window::rulers {

namespace {

constexpr widgets::Rgba kLine = widgets::opaque(140, 230, 160);

void polyline(ImDrawList& painter, const std::vector<Point>& points, widgets::Rgba colour, float width) {
  if (points.size() < 2) return;
  std::vector<ImVec2> line;
  line.reserve(points.size());
  for (const Point& p : points) line.emplace_back(p.x, p.y);
  painter.AddPolyline(line.data(), static_cast<int>(line.size()), widgets::packed(colour), width);
}

}  // namespace

// Writes the tempo beside a point and keeps it readable near the edges. With a top of 100 and y at
// 105 the text centre would be 93, so it is held at 108. With a right edge of 800, an x of 730
// lies past 720 and the text flips to end at 720, which is why its width is measured.
void said_tempo(ImDrawList& painter, float right, float top, float x, float y, double bpm) {
  const std::string text = fmt::format("{:.1f} BPM", bpm);
  const float cy = std::max(y - 12.0F, top + 8.0F);
  const widgets::Rgba colour = widgets::opaque(226, 244, 230);
  float left = x + 10.0F;
  if (x > right - 80.0F) left = x - 10.0F - widgets::text_size(widgets::Family::Bold, 10.0F, text).first;
  widgets::draw_text(painter, widgets::Family::Bold, 10.0F, left, cy, widgets::Anchor::LeftCenter, colour, text);
}

void draw_tempo_graph(ImDrawList& painter, const TempoGraph& graph, const TempoStroke* stroke,
                      std::optional<Point> hover) {
  const layout::Rect& g = graph.graph;
  painter.PushClipRect(ImVec2(g.left, g.top), ImVec2(g.right, g.bottom), true);
  painter.AddRectFilled(ImVec2(g.left, g.top), ImVec2(g.right, g.bottom), widgets::packed(widgets::opaque(20, 34, 27)));

  // Starts at the first multiple of ten within the scale: a low of 93 gives 100, 110, 120 and so
  // on up to `high`.
  for (double v = std::ceil(graph.scale.low / 10.0) * 10.0; v <= graph.scale.high; v += 10.0) {
    const float y = graph.y_of(v);
    // The exact comparison works because `v` only takes whole multiples of ten, which a double
    // holds exactly. 100 and 120 are labelled, 110 is not.
    const bool labelled = std::fmod(v, 20.0) == 0.0;
    const widgets::Rgba colour = labelled ? widgets::Rgba{16, 16, 16, 16} : widgets::Rgba{7, 7, 7, 7};
    painter.AddLine(ImVec2(g.left, y), ImVec2(g.right, y), widgets::packed(colour), 1.0F);
    if (labelled) {
      widgets::draw_text(painter, widgets::Family::Proportional, 9.0F, graph.timeline.left + 4.0F, y,
                         widgets::Anchor::LeftCenter, widgets::opaque(120, 160, 130), fmt::format("{:.0f}", v));
    }
  }

  // The existing tempo line is dimmed during a stroke so that the white one stands out.
  const widgets::Rgba line = stroke != nullptr ? widgets::times(kLine, 0.35F) : kLine;
  std::vector<std::pair<std::int64_t, double>> events;
  for (const auto& e : graph.session->tempo.tempos) events.emplace_back(e.tick, e.bpm);
  polyline(painter, tempo_line(graph, events, graph.timeline.right), line, 1.5F);

  // Points react to the pointer only while no stroke is under way.
  const std::optional<std::int64_t> hovered =
      stroke == nullptr && hover ? graph.near(hover->x, hover->y) : std::nullopt;
  for (const auto& [tick, bpm] : events) {
    const bool grabbed = stroke != nullptr && stroke->grabbed == tick;
    // An empty `hovered` compares unequal to every tick, so no separate check for it is needed.
    const float radius = hovered == tick ? 5.0F : 3.2F;
    // `line` is already dimmed during a stroke, so the grabbed point is dimmed twice and recedes
    // behind the white one at its new place.
    painter.AddCircleFilled(ImVec2(graph.x_of_tick(tick), graph.y_of(bpm)), radius,
                            widgets::packed(grabbed ? widgets::times(line, 0.5F) : line));
  }

  const float right = graph.timeline.right;
  // Only one of the three cases paints: a moved point, else a drawn stroke, else the plain hover
  // readout.
  if (stroke != nullptr && stroke->moved_to) {
    const auto [t, b] = *stroke->moved_to;
    const float x = graph.x_of_tick(t);
    painter.AddCircleFilled(ImVec2(x, graph.y_of(b)), 5.0F, widgets::packed(widgets::white));
    said_tempo(painter, right, g.top, x, graph.y_of(b), b);
  } else if (stroke != nullptr && !stroke->points.empty()) {
    const std::vector<std::pair<std::int64_t, double>> points(stroke->points.begin(), stroke->points.end());
    // Ends one `step` after the last tick, so the final tempo has some length to be seen.
    const float end = graph.x_of_tick(points.back().first + graph.step);
    polyline(painter, tempo_line(graph, points, end), widgets::white, 2.0F);
    // The readout follows `last`, which need not be the rightmost point of the stroke.
    if (stroke->last) {
      said_tempo(painter, right, g.top, graph.x_of_tick(stroke->last->first), graph.y_of(stroke->last->second),
                 stroke->last->second);
    }
  } else if (stroke == nullptr && hover) {
    // Shows the tempo the graph gives for the pointer's own position, not that of the nearest
    // point.
    said_tempo(painter, right, g.top, hover->x, hover->y, graph.at(hover->x, hover->y).second);
  }
  painter.PopClipRect();
}

}  // namespace davud_ui::edit_window::rulers
