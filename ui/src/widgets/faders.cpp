/*
 * Draws mixer faders and level meters into the current ImGui window and turns pointer input into
 * new values. Faders share one geometry, which maps a level in dB to a height, so slot, cap, scale
 * and drag agree. Meters take linear amplitudes, convert them to dB and place them with a separate
 * piecewise scale, whose positions also choose the gradient colour. No level is stored here: a
 * fader returns the wanted level and a meter returns whether its clip light was clicked, and the
 * caller passes the current values in again for the next drawing.
 */
#include "davud/ui/widgets/faders.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "davud/model/mixer_fader.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::widgets {

namespace {

Rgba dim_text() { return themed(opaque(68, 70, 76), opaque(138, 144, 158)); }
Rgba zero_mark() { return themed(opaque(62, 116, 180), opaque(120, 126, 255)); }
Rgba slot_colour() { return themed(opaque(120, 123, 129), opaque(6, 7, 9)); }
Rgba meter_well() { return themed(opaque(52, 54, 58), opaque(8, 9, 11)); }
Rgba meter_green() { return themed(opaque(36, 160, 58), opaque(52, 222, 140)); }
Rgba meter_yellow() { return themed(opaque(190, 162, 20), opaque(250, 208, 70)); }
Rgba meter_red() { return themed(opaque(195, 42, 35), opaque(255, 64, 64)); }
Rgba clip_off() { return themed(opaque(92, 54, 54), opaque(52, 18, 20)); }

struct Stop {
  float position;
  Rgba colour;
};

// Positions are on the scale of meter_position: 0.58 is -12 dB, 0.7375 is -7.5 dB and 0.895 is -3
// dB. The last two stops share a colour, so the bar is plain red from -3 dB up. Stops must stay in
// rising order, since the searches walk them from the bottom.
std::array<Stop, 6> stops() {
  return {{{0.0F, opaque(22, 150, 110)},
           {0.319F, meter_green()},
           {0.58F, meter_yellow()},
           {0.7375F, opaque(255, 150, 56)},
           {0.895F, meter_red()},
           {1.0F, meter_red()}}};
}

// Listed from loudest to quietest, so y grows along the list; the label spacing test in
// fader_tinted relies on that order.
constexpr std::array<float, 10> fader_marks{12, 6, 0, -5, -10, -15, -20, -30, -40, -60};
constexpr std::array<float, 8> scale_marks{0, -5, -10, -15, -20, -30, -40, -60};

// The sign is dropped, so -20 is written "20".
std::string mark_label(float db) { return std::to_string(static_cast<int>(std::fabs(db))); }

ImVec2 fader_at(float x, float y) { return ImVec2(x, y); }

}  // namespace

float FaderGeometry::y_of(float level_db) const {
  // Minus infinity, as well as NaN, counts as the lowest level, so the cap always gets a drawable
  // height.
  if (!std::isfinite(level_db)) level_db = -144.0F;
  return bottom - davud_model::mixer::fader_db_to_pos(level_db) * length;
}

FaderGeometry fader_geometry(const Rect& rect) {
  FaderGeometry g;
  // The cap is between 20 and 27 wide: a rect 40 wide gives 22.4, so a half of 11.2.
  g.cap_half = std::clamp(0.56F * rect.width(), 20.0F, 27.0F) / 2.0F;
  g.cx = rect.left + g.cap_half + 1.0F;
  // The 26 kept free at each end holds half of the 48-high cap plus 2, so the cap stays inside the
  // rect at both ends of its travel. The 52 taken from the height below is these two margins
  // together.
  g.top = rect.top + 26.0F;
  g.bottom = rect.bottom - 26.0F;
  g.length = rect.height() - 52.0F;
  return g;
}

Rect fader_slot(const Rect& rect) {
  const FaderGeometry g = fader_geometry(rect);
  return {g.cx - 2.0F, g.top, g.cx + 2.0F, g.bottom};
}

// Gives the same box that fader_tinted draws for the cap, so a change to the 24 on either side of
// y has to be made in both places.
Rect fader_cap(const Rect& rect, float level_db) {
  const FaderGeometry g = fader_geometry(rect);
  const float y = g.y_of(level_db);
  return {g.cx - g.cap_half, y - 24.0F, g.cx + g.cap_half, y + 24.0F};
}

// Moves the position along the track, not the dB value, so the cap follows the pointer at any
// level. With a length of 200, dragging up by 20 (dy -20) adds 0.1 to the position, or 0.01 when
// fine.
float fader_drag(float level_db, float dy, float length, bool fine) {
  const float p = davud_model::mixer::fader_db_to_pos(std::isfinite(level_db) ? level_db : -144.0F);
  const float k = fine ? 0.1F : 1.0F;
  float next = p - dy / length * k;
  // A track of zero length makes the division infinite or NaN, which ends at position 0 instead of
  // reaching the conversion to dB.
  next = std::isfinite(next) ? std::clamp(next, 0.0F, 1.0F) : 0.0F;
  return std::clamp(davud_model::mixer::fader_pos_to_db(next), -144.0F, 12.0F);
}

std::optional<float> fader_tinted(Kit& kit, const Rect& rect, float level_db, Id id, std::string_view label,
                                  std::optional<Rgba> /*tint*/) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const FaderGeometry g = fader_geometry(rect);
  const float c = g.cap_half;

  const Response response = sense(kit, rect, id, Sense::clicks_and_drags());

  // Well and slot.
  const Rect well{g.cx - c - 4.0F, rect.top + 1.0F, g.cx + c + 4.0F, rect.bottom - 1.0F};
  const auto well_radius = static_cast<float>(corner(c + 4.0F));
  painter.AddRectFilled(fader_at(well.left, well.top), fader_at(well.right, well.bottom), packed({5, 5, 5, 5}),
                        well_radius);
  painter.AddRect(fader_at(well.left + 0.5F, well.top + 0.5F), fader_at(well.right - 0.5F, well.bottom - 0.5F),
                  packed({16, 16, 16, 16}), well_radius, 1.0F);
  painter.AddRectFilled(fader_at(g.cx - 2.5F, g.top - 3.0F), fader_at(g.cx + 2.5F, g.bottom + 3.0F),
                        packed(slot_colour()), 3.0F);

  // Scale: labelled marks right of the cap when there is room, else ticks
  // inside the well.
  const float scale_x = g.cx + c + 3.0F;
  // Numbers start 7 to the right of scale_x, so 13 leaves at least 6 for them. A rect 40 wide has
  // 13.6 and gets numbers; one 38 wide has 12.72 and gets ticks only.
  if (rect.right - scale_x >= 13.0F) {
    std::optional<float> last_label;
    for (float mark : fader_marks) {
      const float y = g.y_of(mark);
      const bool zero = mark == 0.0F;
      painter.AddLine(fader_at(scale_x, y), fader_at(scale_x + (zero ? 5.0F : 3.0F), y),
                      packed(zero ? zero_mark() : times(dim_text(), 0.6F)), 1.0F);
      // On a short fader the marks crowd together: each keeps its line, but a number is written
      // only when it lies 9 or more below the last written one.
      if (!last_label || y - *last_label >= 9.0F) {
        draw_text(painter, Family::Proportional, 8.0F, g.cx + c + 10.0F, y, Anchor::LeftCenter,
                  zero ? zero_mark() : dim_text(), mark_label(mark));
        last_label = y;
      }
    }
  } else {
    for (float fraction : narrow_fader_ticks) {
      const float y = g.bottom - fraction * g.length;
      painter.AddLine(fader_at(g.cx + 5.0F, y), fader_at(g.cx + 7.0F, y),
                      packed(fraction == 0.75F ? zero_mark() : times(dim_text(), 0.6F)), 1.0F);
    }
  }

  // The cap shows the level passed in; a level returned below appears once the caller passes it
  // back.
  const float cap_y = g.y_of(level_db);
  chrome_cap(kit, painter, {g.cx - c, cap_y - 24.0F, g.cx + c, cap_y + 24.0F}, cap_y);

  announce(kit, id, davud_kit::ui::Role::Slider, label, rect, fmt::format("{:.2f}", level_db));

  const Modifiers mods = modifiers();
  // Resets to 0 dB are tested before the drag, so they win when both are reported in one frame. An
  // empty result means the level is unchanged.
  if (response.double_clicked) return 0.0F;
  if (response.clicked && mods.alt) return 0.0F;
  if (response.dragged) return fader_drag(level_db, response.drag_dy, g.length, mods.command);
  return std::nullopt;
}

std::optional<float> fader(Kit& kit, const Rect& rect, float level_db, Id id, std::string_view label) {
  return fader_tinted(kit, rect, level_db, id, label, std::nullopt);
}

// Three straight pieces give loud levels more room: -80 to -40 dB fills the lowest 0.1, -40 to -20
// the next 0.2, and -20 to 0 the remaining 0.7. For example, -10 dB gives 0.3 + 0.7 * 10 / 20 =
// 0.65. The pieces meet at their ends, so a limit changed in one must be changed in its neighbour.
// Empty means there is nothing to show.
std::optional<float> meter_position(float db) {
  if (!std::isfinite(db) || db <= -80.0F) return std::nullopt;
  if (db >= 0.0F) return 1.0F;
  if (db >= -20.0F) return 0.3F + 0.7F * (db + 20.0F) / 20.0F;
  if (db >= -40.0F) return 0.1F + 0.2F * (db + 40.0F) / 20.0F;
  return 0.1F * (db + 80.0F) / 40.0F;
}

Rgba meter_gradient(float position) {
  const auto all = stops();
  if (position > 1.0F) return all.back().colour;
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    const auto& lo = all[i];
    const auto& hi = all[i + 1];
    // Stops at the first segment whose upper end reaches the position; the clamp below gives
    // positions under 0 the lowest colour.
    if (hi.position < position) continue;
    const float f = std::clamp((position - lo.position) / std::max(hi.position - lo.position, 0.0001F), 0.0F, 1.0F);
    auto channel = [f](std::uint8_t a, std::uint8_t b) {
      const float v = static_cast<float>(a) * (1.0F - f) + static_cast<float>(b) * f + 0.5F;
      return static_cast<std::uint8_t>(std::clamp(v, 0.0F, 255.0F));
    };
    return {channel(lo.colour.r, hi.colour.r), channel(lo.colour.g, hi.colour.g), channel(lo.colour.b, hi.colour.b),
            255};
  }
  return all.back().colour;
}

namespace {

// The bar's quads from the lowest stop up to `t`, one for each stop passed, handed to `put` in order.
template <class Put>
void bar_quads(const Rect& bar_area, float t, const Put& put) {
  const auto all = stops();
  const float length = bar_area.bottom - bar_area.top;
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    const float lo = all[i].position;
    // A level of 0 ends here at once and emits no quad. A level of 0.65 emits three, the last
    // running from 0.58 to 0.65.
    if (lo >= t) break;
    const float top = std::min(t, all[i + 1].position);
    const Rgba low_colour = meter_gradient(lo);
    // Sampled at the cut height rather than taken from the next stop, so the colour at a given
    // height stays put as the level moves.
    const Rgba top_colour = meter_gradient(top);
    put(Rect{bar_area.left, bar_area.bottom - top * length, bar_area.right, bar_area.bottom - lo * length},
        top_colour, low_colour);
  }
}

// The most quads a bar is drawn in: every reading draws this many (those
// above the level have no size), so a drawing that holds meters keeps its
// shape while they move and a frame is told from the last by moved corners.
constexpr int kBarQuads = static_cast<int>(std::tuple_size_v<decltype(stops())>) - 1;

}  // namespace

Mesh meter_bar(const Rect& bar_area, float t) {
  Mesh mesh;
  bar_quads(bar_area, t, [&mesh](const Rect& r, Rgba top, Rgba low) { quad(mesh, r, top, top, low, low); });
  return mesh;
}

bool meter(Kit& kit, const Rect& rect, float peak, float hold, bool clipped) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const Rect light{rect.left, rect.top, rect.right, rect.top + 3.0F};
  const bool clicked = clip_light_clicked(kit, light, clipped);
  painter.AddRectFilled(fader_at(light.left, light.top), fader_at(light.right, light.bottom),
                        packed(clipped ? meter_red() : clip_off()), 2.0F);
  const Rgba well = meter_well();
  painter.AddRectFilled(fader_at(rect.left, rect.top + 4.0F), fader_at(rect.right, rect.bottom), packed(well),
                        static_cast<float>(corner(std::min(rect.width() / 2.0F, 2.5F))));
  const Rect bar_area{rect.left + 1.0F, rect.top + 5.0F, rect.right - 1.0F, rect.bottom - 1.0F};
  float lit = 0.0F;
  // Keeps zero, negative and NaN amplitudes away from the logarithm. An amplitude of 0.5 is about
  // -6 dB and lights the bar to about 0.79.
  if (peak > 0.000001F) {
    const std::optional<float> t = meter_position(20.0F * std::log10(peak));
    if (t && *t > 0.004F) lit = *t;
  }
  int quads = 0;
  bar_quads(bar_area, lit, [&](const Rect& r, Rgba top, Rgba low) {
    add_quad(painter, r, top, top, low, low);
    ++quads;
  });
  const Rect unlit{bar_area.left, bar_area.bottom, bar_area.right, bar_area.bottom};
  // Pads with empty quads in the well's colour: a level of 0.65 used three, so two are added.
  for (; quads < kBarQuads; ++quads) add_quad(painter, unlit, well, well, well, well);
  std::optional<float> q;
  if (hold > 0.000001F) q = meter_position(20.0F * std::log10(hold));
  if (q && *q > 0.01F) {
    // The height less 6 is the height of bar_area (5 off the top, 1 off the bottom), which puts
    // the hold line on the same scale as the bar.
    const float y = bar_area.bottom - *q * (rect.height() - 6.0F);
    const Rgba g = meter_gradient(*q);
    auto lighten = [](std::uint8_t c) {
      // Mixes in 30% white, since 76.5 is 0.3 * 255: a channel of 200 becomes 217.
      return static_cast<std::uint8_t>(std::min(static_cast<float>(c) * 0.7F + 76.5F + 0.5F, 255.0F));
    };
    const Rgba line{lighten(g.r), lighten(g.g), lighten(g.b), 255};
    painter.AddRectFilled(fader_at(bar_area.left, y - 0.75F), fader_at(bar_area.right, y + 0.75F), packed(line));
  } else {
    // A rectangle without height takes the place of the hold line, so the count of shapes is the
    // same with and without one.
    painter.AddRectFilled(fader_at(bar_area.left, bar_area.bottom), fader_at(bar_area.right, bar_area.bottom),
                          packed(well));
  }
  return clicked;
}

Rect multi_meter_slot(const Rect& rect, std::size_t n, std::size_t i) {
  const auto count = static_cast<float>(n);
  // Slots are separated by gaps of 1: two in a width of 21 are 10 wide and start 11 apart. The
  // minimum width of 1 means that very many slots run past the right edge. n must not be 0.
  const float mw = std::max(1.0F, (rect.width() - (count - 1.0F)) / count);
  const float x = rect.left + static_cast<float>(i) * (mw + 1.0F);
  return {x, rect.top, x + mw, rect.bottom - 16.0F};
}

bool multi_meter(Kit& kit, const Rect& rect, std::span<const float> levels, std::span<const std::string> labels,
                 bool clipped) {
  if (levels.empty()) return false;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  bool any = false;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const Rect slot = multi_meter_slot(rect, levels.size(), i);
    // The call to meter stands before the "or" so that it runs for every slot; the other way
    // round, one click would leave the later meters undrawn. The level also serves as hold, which
    // puts the line at the top of the bar.
    any = meter(kit, slot, levels[i], levels[i], clipped) || any;
    if (i < labels.size()) {
      const auto [tw, th] = text_size(Family::Proportional, 7.0F, labels[i]);
      draw_text_upwards(painter, Family::Proportional, 7.0F, slot.center_x() - th / 2.0F,
                        rect.bottom - 14.0F + std::min(tw, 14.0F), dim_text(), labels[i]);
    }
  }
  return any;
}

void meter_scale(ImDrawList& painter, const Rect& rect, float x) {
  std::optional<float> last;
  for (float mark : scale_marks) {
    // Repeats the bar's placement in meter, so rect must have the same top and bottom as the meter
    // beside it.
    const float y = (rect.bottom - 1.0F) - meter_position(mark).value_or(0.0F) * (rect.height() - 6.0F);
    // Unlike the fader's scale, a crowded mark loses its line as well as its number.
    if (last && y - *last < 9.0F) continue;
    last = y;
    painter.AddLine(fader_at(x, y), fader_at(x + 2.5F, y), packed(times(dim_text(), 0.55F)), 1.0F);
    draw_text(painter, Family::Proportional, 7.5F, x + 5.0F, y, Anchor::LeftCenter, times(dim_text(), 0.85F),
              mark_label(mark));
  }
}

}  // namespace davud_ui::widgets
