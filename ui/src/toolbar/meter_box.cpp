// The toolbar's output meter.

#include "davud/ui/toolbar/meter_box.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/meters/meter_feed.h"
#include "davud/ui/widgets/faders.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::toolbar {

namespace {

// One point of the meter's colour ramp: a position from 0 to 1 and its colour in either theme.
struct Stop {
  float t;
  Rgba dark;
  Rgba light;
};

// Mixes channel by channel, alpha included, and rounds to the nearest whole value: 52 and 250 at f
// = 0.5 give 151.
Rgba blend(Rgba a, Rgba b, float f) {
  auto ch = [f](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(
        std::clamp(std::round(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * f), 0.0F, 255.0F));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

// The stops must stay in ascending order of t and run from 0 to 1, since meter_colour takes the
// first pair whose upper end reaches the position. The last two share their colours, so everything
// from 0.895 up is one flat red.
const std::array<Stop, 5>& stops() {
  // The colour at 0 is the green stop blended 45 % towards (52, 204, 255).
  static const std::array<Stop, 5> all{{
      {0.0F, widgets::opaque(52, 214, 192), widgets::opaque(43, 180, 147)},
      {0.406F, widgets::opaque(52, 222, 140), widgets::opaque(36, 160, 58)},
      {0.58F, widgets::opaque(250, 208, 70), widgets::opaque(190, 162, 20)},
      {0.895F, widgets::opaque(255, 64, 64), widgets::opaque(195, 42, 35)},
      {1.0F, widgets::opaque(255, 64, 64), widgets::opaque(195, 42, 35)},
  }};
  return all;
}

// The segments a bar is drawn in, lit or not: every reading draws as many
// shapes, so the toolbar's drawing keeps its shape while the level moves and
// a frame is told from the last by the corners that moved.
constexpr int kBarSegments = 28;
// The peak number's glyphs, made up to this many with shapes of no size.
constexpr int kNumberGlyphs = 10;

struct Scale {
  float db;
  const char* label;
};
// Tick marks under the bars. The labels leave out the minus sign, and the 0 dB entry is told apart
// by its value when its label is placed.
constexpr std::array<Scale, 5> kScale{{{-40.0F, "40"}, {-20.0F, "20"}, {-12.0F, "12"}, {-6.0F, "6"}, {0.0F, "0"}}};

}  // namespace

// Takes a linear level, where 1.0 is 0 dB and 0.5 about -6 dB. Levels at or below 0.000001 (-120
// dB) have no position; the negated test also turns away NaN, so the logarithm gets a positive
// number.
std::optional<float> level_position(float level) {
  if (!(level > 0.000001F)) return std::nullopt;
  return widgets::meter_position(20.0F * std::log10(level));
}

// Colour at a bar position, clamped to 0..1 first. In the dark theme 0.493 lies halfway between
// the stops at 0.406 and 0.58, which gives (151, 215, 105).
Rgba meter_colour(float t, bool light) {
  const auto& all = stops();
  const float x = std::clamp(t, 0.0F, 1.0F);
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    if (x <= all[i + 1].t) {
      // The lower bound on the divisor keeps two stops at the same position from dividing by zero.
      const float f = (x - all[i].t) / std::max(all[i + 1].t - all[i].t, 0.0001F);
      return light ? blend(all[i].light, all[i + 1].light, f) : blend(all[i].dark, all[i + 1].dark, f);
    }
  }
  return light ? all.back().light : all.back().dark;
}

// Shows the louder of the two channels. The cut-off is 0.0001 (-80 dB), higher than the one in
// level_position, so a very faint level can have a position while the text reads minus infinity. A
// peak of 0.5 gives "-6.0 dB".
std::string peak_text(float left_peak, float right_peak) {
  const float peak = std::max(left_peak, right_peak);
  if (peak > 0.0001F) return fmt::format("{:.1f} dB", 20.0F * std::log10(peak));
  return "-\u221E dB";
}

std::pair<float, float> bar_ends(const Rect& box) { return {box.left + 22.0F, box.right - 10.0F}; }

void meter_box(MeterDisplay& master, davud_kit::ui::Context& kit, const Rect& b) {
  const widgets::Id id = widgets::region_id("output_meter");
  const widgets::Response response = widgets::sense(kit, b, id, widgets::Sense::clicks());
  // Handled before painting, so whatever put_out changes in master is already in this frame's
  // picture.
  if (response.clicked && master.clip) meters::put_out(master);
  widgets::announce(kit, id, davud_kit::ui::Role::Button, "Output level", b);
  widgets::tooltip(response, i18n::tr("Output level"));
  paint_output_meter(*ImGui::GetWindowDrawList(), b, master);
}

// Draws from the display state without changing it. Each branch that has nothing to show still
// adds a shape of no size, which keeps the number of shapes independent of the level; a new branch
// has to do the same.
void paint_output_meter(ImDrawList& painter, const Rect& b, const MeterDisplay& master) {
  const bool light = theme::LIGHT_THEME;
  display_look(painter, b);
  widgets::draw_text(painter, widgets::Family::Bold, 8.5F, b.left + 10, b.top + 12, widgets::Anchor::LeftCenter,
                     paint(Paint::DimLabel), i18n::tr("OUTPUT"));
  // The number and the thin marks follow the held peaks, while the bars follow the current ones.
  const std::string number = peak_text(master.hold[0], master.hold[1]);
  const auto [nw, nh] = widgets::text_size(widgets::Family::Monospace, 10.5F, number);
  const int before_number = painter.VtxBuffer.Size;
  widgets::draw_text(painter, widgets::Family::Monospace, 10.5F, b.right - 10 - nw, b.top + 12 - nh / 2.0F,
                     widgets::Anchor::LeftTop, master.clip ? paint(Paint::AlarmRed) : paint(Paint::DisplayText),
                     number);
  const Rgba back = paint(Paint::DisplayBackground);
  // A glyph takes four vertices, so the growth of the buffer tells how many were drawn: 24 new
  // vertices are 6 glyphs, and 4 empty quads follow.
  const int glyphs = (painter.VtxBuffer.Size - before_number) / 4;
  const Rect number_end{b.right - 10, b.top + 12, b.right - 10, b.top + 12};
  for (int k = glyphs; k < kNumberGlyphs; ++k) widgets::add_quad(painter, number_end, back, back, back, back);

  const auto [left, right] = bar_ends(b);
  const float w = right - left;
  // Moves a channel a tenth of the way to white, so the track stands out slightly from the
  // display: 11 becomes 35, and 255 stays 255.
  auto lift = [](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(0.9F * static_cast<float>(c) + 25.5F, 0.0F, 255.0F));
  };
  const Rgba track{lift(back.r), lift(back.g), lift(back.b), 255};
  for (int i = 0; i < 2; ++i) {
    const float y0 = b.top + 23.0F + 11.0F * static_cast<float>(i);
    widgets::draw_text(painter, widgets::Family::Bold, 8.5F, b.left + 13, y0 + 3.5F, widgets::Anchor::Center,
                       paint(Paint::DimLabel), i == 0 ? "L" : "R");
    painter.AddRectFilled(ImVec2(left, y0), ImVec2(right, y0 + 7.0F), widgets::packed(track), 3.0F);
    const auto p = level_position(master.peak[static_cast<std::size_t>(i)]);
    // No position, or one of 0.004 and less, counts as an empty bar.
    const float lit = p && *p > 0.004F ? *p : 0.0F;
    const Rect unlit{left, y0, left, y0 + 7.0F};
    for (int k = 0; k < kBarSegments; ++k) {
      const float t0 = static_cast<float>(k) / static_cast<float>(kBarSegments);
      // With lit at 0.51, segments 0 to 13 are drawn whole, segment 14 starts at 0.5 and is cut at
      // 0.51, and the rest are empty quads.
      if (!(t0 < lit)) {
        widgets::add_quad(painter, unlit, track, track, track, track);
        continue;
      }
      const float t1 = std::min(lit, static_cast<float>(k + 1) / static_cast<float>(kBarSegments));
      const Rgba c0 = meter_colour(t0, light);
      const Rgba c1 = meter_colour(t1, light);
      widgets::add_quad(painter, {left + t0 * w, y0, left + t1 * w, y0 + 7.0F}, c0, c1, c0, c1);
    }
    if (const auto q = level_position(master.hold[static_cast<std::size_t>(i)]); q && *q > 0.01F) {
      // The mark is 2 px wide, so it travels over w - 2 and at position 1 ends exactly at the
      // bar's right edge.
      const float x = left + *q * (w - 2.0F);
      painter.AddRectFilled(ImVec2(x, y0), ImVec2(x + 2.0F, y0 + 7.0F), widgets::packed(meter_colour(*q, light)));
    } else {
      painter.AddRectFilled(ImVec2(left, y0), ImVec2(left, y0 + 7.0F), widgets::packed(track));
    }
  }
  const Rgba dim = paint(Paint::DimLabel);
  const Rgba tick = widgets::rgb_times(dim, 0.6F);
  for (const Scale& mark : kScale) {
    const float x = left + widgets::meter_position(mark.db).value_or(0.0F) * w;
    // Half a pixel inside the right end, so the 0 dB tick does not stick out past the bar.
    const float lx = std::min(x, right - 0.5F);
    painter.AddLine(ImVec2(lx, b.top + 44), ImVec2(lx, b.top + 47),
                    widgets::packed(widgets::times(Rgba{tick.r, tick.g, tick.b, 255}, 0.6F)), 1.0F);
    const auto [tw, th] = widgets::text_size(widgets::Family::Proportional, 8.0F, mark.label);
    // The 0 label ends at the bar's right edge instead of being centred on its tick, where half of
    // it would reach into the margin.
    const float tx = mark.db == 0.0F ? std::min(x, right) - tw : std::min(x, right) - tw / 2.0F;
    widgets::draw_text(painter, widgets::Family::Proportional, 8.0F, tx, b.top + 54 - th / 2.0F,
                       widgets::Anchor::LeftTop, dim, mark.label);
  }
}

}  // namespace davud_ui::toolbar
