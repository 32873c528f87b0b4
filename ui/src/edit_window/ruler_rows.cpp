#include "davud/ui/edit_window/ruler_rows.h"

#include <imgui.h>

#include <algorithm>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::rulers {

namespace ruler_rows_detail {

widgets::Rgba label_colour() { return widgets::themed(widgets::opaque(48, 50, 56), widgets::opaque(170, 176, 190)); }
widgets::Rgba tick_colour() { return widgets::themed(widgets::opaque(108, 111, 118), widgets::opaque(74, 80, 94)); }
widgets::Rgba edge_colour() { return widgets::themed(widgets::opaque(100, 103, 109), widgets::opaque(9, 10, 12)); }

}  // namespace ruler_rows_detail

void draw_row_name(ImDrawList& painter, const layout::Rect& strip, const layout::Rect& row, std::string_view id) {
  const std::string_view name = ruler_name(id);
  if (name.empty()) return;
  const std::string_view shown = i18n::tr(name);
  const auto [w, h] = widgets::text_size(widgets::Family::Bold, 11.0F, shown);
  (void)h;
  widgets::draw_text(painter, widgets::Family::Bold, 11.0F, strip.left + 138.0F - w, (row.top + row.bottom) / 2.0F,
                     widgets::Anchor::LeftCenter, ruler_rows_detail::label_colour(), shown);
}

std::vector<DrawnTick> draw_time_row(ImDrawList& painter, const davud_model::session::Session& session,
                                     const layout::Rect& row, const layout::Rect& timeline, std::string_view id,
                                     bool last_row) {
  std::vector<DrawnTick> drawn;
  const auto format = davud_time::format::from_id<davud_time::format::TimeFormat>(id);
  if (!format) return drawn;
  const auto& zoom = session.edit.zoom;
  painter.PushClipRect(ImVec2(timeline.left, row.top), ImVec2(timeline.right, row.bottom), true);
  const auto ticks = format_ticks(session, *format, visible_range(zoom, timeline));
  const ImU32 tick = widgets::packed(ruler_rows_detail::tick_colour());
  const float centre = (row.top + row.bottom) / 2.0F;
  drawn.reserve(ticks.size());
  for (const Tick& t : ticks) {
    const float x = x_of(zoom, timeline.left, t.position);
    drawn.push_back({x, t.major});
    painter.AddLine(ImVec2(x, t.major ? row.top + 2.0F : row.bottom - 4.0F), ImVec2(x, row.bottom), tick, 1.0F);
    if (!t.major) continue;
    widgets::draw_text(painter, widgets::Family::Proportional, 11.0F, x + 3.0F, centre, widgets::Anchor::LeftCenter,
                       ruler_rows_detail::label_colour(), tick_label(session, *format, t.position));
  }
  if (last_row) {
    painter.AddLine(ImVec2(timeline.left, row.bottom - 0.5F), ImVec2(timeline.right, row.bottom - 0.5F),
                    widgets::packed(ruler_rows_detail::edge_colour()), 1.0F);
  }
  painter.PopClipRect();
  return drawn;
}

}  // namespace davud_ui::edit_window::rulers
