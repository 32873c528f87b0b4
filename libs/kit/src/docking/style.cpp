/*
 * Derives a DockStyle from the ui visuals and checks the numbers in styles and heights.
 * from_visuals sets only colours and strokes and leaves the remaining sizes at their defaults, and
 * show() refuses a frame whose style fails valid().
 */
#include "davud/kit/docking/style.h"

#include "davud/kit/ui/kit.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace davud_kit::ui {

Color scaled(Color c, float factor) {
  auto one = [factor](std::uint8_t v) {
    // Adding 0.5 makes the truncating cast round to nearest, and clamping comes first because
    // casting an out-of-range float is undefined. 101 at 0.6 gives 61; alpha is scaled too.
    const float x = std::clamp(static_cast<float>(v) * factor + 0.5F, 0.0F, 255.0F);
    return static_cast<std::uint8_t>(x);
  };
  return {one(c.r), one(c.g), one(c.b), one(c.a)};
}

}  // namespace davud_kit::ui

namespace davud_kit::docking::surface {

namespace {
bool size_ok(float v) { return std::isfinite(v) && v >= 0.0F && v <= 4096.0F; }
}  // namespace

DockStyle DockStyle::from_visuals(const ui::Visuals& v) {
  DockStyle s;
  s.border = v.noninteractive_bg_stroke;
  s.window_stroke = v.window_stroke;
  s.body_fill = v.panel_fill;
  s.header_fill = v.extreme_bg;
  s.active_fill = v.active_bg_fill;
  s.text = v.override_text.value_or(v.noninteractive_fg);
  s.weak_text = v.weak_text ? *v.weak_text : ui::scaled(s.text, v.weak_text_alpha);
  s.accent = v.selection_stroke;
  s.window_fill = v.window_fill;
  s.shade = ui::scaled(s.body_fill, 0.6F);
  return s;
}

DockStyle DockStyle::from_ui() { return from_visuals(ui::current_visuals()); }

bool DockStyle::valid() const {
  for (float v : {header_height, gap, min_panel_size, handle_reserve, min_tab_width, window_title_height,
                  edge_threshold, zone_fraction, drop_line, column_bar_height, boundary_zone, column_edge_zone,
                  empty_dock_zone, icon_size, iconic_min_width, iconic_max_width, icon_label_width, border.width,
                  window_stroke.width}) {
    if (!size_ok(v)) return false;
  }
  if (!(zone_fraction <= 0.5F)) return false;
  // size_ok lets zero through, so the values that must be positive are tested again here. The font
  // size has no upper limit but must be finite.
  if (!(drop_line > 0.0F) || !(font.size > 0.0F) || !std::isfinite(font.size) || !(header_height > 0.0F)) return false;
  if (iconic_min_width > iconic_max_width) return false;
  if (dock_gap && !size_ok(*dock_gap)) return false;
  return true;
}

bool DockHeights::valid() const {
  for (float v : {preferred, least, fill}) {
    // Zero is accepted without further checks. NaN does not equal zero, so it reaches the test
    // below and fails.
    if (v == 0.0F) continue;
    if (!(std::isfinite(v) && v > 0.0F && v <= 1'000'000.0F)) return false;
  }
  return true;
}

}  // namespace davud_kit::docking::surface
