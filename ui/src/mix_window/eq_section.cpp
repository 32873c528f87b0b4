/*
 * Draws a strip's small EQ box: the response curve, a power dot over its corner and the double
 * click that opens or closes the small EQ window. The curve is worked out from the insert's
 * parameters at fixed frequencies and mapped one point of height to one decibel. Window state is
 * kept in two lists of the UI state, one for open plugin windows and one for those shown small,
 * and the open and close functions keep them in step. Bypass goes through a command instead.
 */
#include "davud/ui/mix_window/eq_section.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/dsp/plugins/eq.h"
#include "davud/model/insert.h"
#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::mix_window {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;

// The curve is computed for this rate, whatever rate the session runs at.
constexpr float kRate = 48000.0F;
constexpr float kHeight = 40.0F;

widgets::Rgba accent() { return widgets::themed({18, 108, 40, 255}, {232, 236, 248, 255}); }
widgets::Rgba grey() { return widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}); }

// The power symbol: an open ring and a bar from its top.
void power_glyph(ImDrawList& painter, ImVec2 c, ImU32 colour) {
  constexpr float pi = 3.14159265F;
  // The arc leaves 0.75 radians free on both sides of the top, where the bar goes.
  painter.PathArcTo(c, 3.0F, -pi / 2.0F + 0.75F, 3.0F * pi / 2.0F - 0.75F, 16);
  painter.PathStroke(colour, 1.1F);
  painter.AddLine(ImVec2(c.x, c.y - 3.75F), ImVec2(c.x, c.y - 1.0F), colour, 1.1F);
}

}  // namespace

// Forty frequencies spaced evenly in ratio from 20 Hz to 20 kHz: index 0 gives 20, index 13 gives
// 20 * 1000^(1/3) = 200, and index 39 gives 20000.
std::array<float, 40> curve_frequencies() {
  std::array<float, 40> freqs{};
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    freqs[i] = 20.0F * std::pow(1000.0F, static_cast<float>(i) / 39.0F);
  }
  return freqs;
}

std::vector<float> curve_db(const davud_model::mixer::Insert& eq) {
  std::vector<davud_dsp::plugins::eq::Setting> settings;
  settings.reserve(eq.params.size());
  for (const auto& [name, value] : eq.params) settings.emplace_back(name, value);
  const auto freqs = curve_frequencies();
  // Any plugin name other than "eq_7band" is read as the one-band EQ.
  auto db = eq.plugin == "eq_7band" ? davud_dsp::plugins::eq::eq7_response(settings, freqs, kRate)
                                    : davud_dsp::plugins::eq::eq1_response(settings, freqs, kRate);
  // The limit of 18 keeps the line inside the 40-point box, whose middle is at 20: it runs from 2
  // to 38. A value that is not finite draws as 0 dB, because a NaN would pass through the clamp.
  for (float& g : db) g = std::isfinite(g) ? std::clamp(g, -18.0F, 18.0F) : 0.0F;
  return db;
}

// Opening twice is harmless: the small list gets the key once, and in the open list the key is
// taken out and put back at the end. Returns false, with nothing changed, for a track the session
// does not have.
bool open_small_eq(AppCore& core, davud_model::TrackId track) {
  if (core.engine.session().track(track) == nullptr) return false;
  const WindowKey key{track.value, strip_eq_slot};
  auto& small = core.state.small_windows;
  if (std::find(small.begin(), small.end(), key) == small.end()) small.push_back(key);
  auto& open = core.state.plugin_windows;
  std::erase(open, key);
  open.push_back(key);
  return true;
}

bool close_small_eq(AppCore& core, davud_model::TrackId track) {
  auto& small = core.state.small_windows;
  auto& open = core.state.plugin_windows;
  for (auto it = small.begin(); it != small.end(); ++it) {
    // The match is by track alone, so a small window of another slot on this track can be the one
    // that closes.
    if (it->first != track.value) continue;
    const auto in_open = std::find(open.begin(), open.end(), *it);
    // A key left in the small list after its window has gone is passed over, so the call reports
    // false and the caller opens the window instead.
    if (in_open == open.end()) continue;
    open.erase(in_open);
    small.erase(it);
    return true;
  }
  return false;
}

// Returns the y at which the next section starts: top unchanged when the view is off, otherwise 4
// points below the box.
float eq_section(AppCore& core, widgets::Kit& kit, const StripCtx& strip, float top) {
  if (!strip.shows("eq_curve")) return top;
  const auto& track = *strip.track;
  const float x = strip.inner_left;
  const float w = strip.inner_width;
  const widgets::Rect box{x, top, x + w, top + kHeight};
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto box_id = ui::derive(widgets::region_id(), "eq-curve", strip.id.value);
  const auto& eq = track.mixer.curve_eq;
  const widgets::Rect dot{x + 2.0F, top + 2.0F, x + 16.0F, top + 16.0F};
  const auto dot_id = ui::derive(widgets::region_id(), "eq-power", strip.id.value);

  // The box first, so that the dot over its corner takes the pointer there.
  const auto response = widgets::sense(kit, box, box_id, ui::Sense::clicks().overlapped());
  widgets::announce(kit, box_id, ui::Role::Button, "EQ of " + track.name, box);
  painter.AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom),
                        response.hovered ? IM_COL32(18, 24, 30, 255) : IM_COL32(14, 18, 22, 255), 2.0F);
  if (!eq) {
    painter.AddLine(ImVec2(x + 2.0F, top + 20.0F), ImVec2(x + w - 2.0F, top + 20.0F), IM_COL32(60, 70, 80, 255));
  } else {
    const auto db = curve_db(*eq);
    std::array<ImVec2, 40> points{};
    for (std::size_t i = 0; i < points.size(); ++i) {
      // One point per decibel, upwards: +6 dB lands at top + 14. The 40 points match the 40 curve
      // frequencies, and dividing by 39 puts the last one on the right edge.
      points[i] = ImVec2(x + w * static_cast<float>(i) / 39.0F, top + 20.0F - db[i]);
    }
    painter.AddPolyline(points.data(), static_cast<int>(points.size()),
                        widgets::packed(eq->bypass ? grey() : accent()), 1.5F);
  }
  widgets::tooltip(response, i18n::tr("Double-click to equalize this track"));
  // Closing is tried first, and opening follows when there was nothing to close. This stands
  // before the early return below, so a track without an EQ can open the window too.
  if (response.double_clicked && !close_small_eq(core, strip.id)) (void)open_small_eq(core, strip.id);

  if (!eq) return top + kHeight + 4.0F;
  const auto power = widgets::sense(kit, dot, dot_id, ui::Sense::clicks());
  widgets::announce(kit, dot_id, ui::Role::CheckBox, "EQ bypass of " + track.name, dot, {}, eq->bypass, eq->bypass);
  const ImVec2 c(x + 9.0F, top + 9.0F);
  if (eq->bypass) {
    painter.AddCircleFilled(c, 6.5F, power.hovered ? IM_COL32(46, 46, 46, 46) : IM_COL32(26, 26, 26, 26));
    power_glyph(painter, c, widgets::packed(grey()));
  } else {
    painter.AddCircleFilled(c, 6.5F, widgets::packed(accent()));
    power_glyph(painter, c, IM_COL32(14, 18, 22, 255));
  }
  widgets::tooltip(power, i18n::tr(eq->bypass ? "EQ off: click to turn it on" : "EQ on: click to turn it off"));
  // "on" takes the current bypass as it is: a bypassed EQ is asked to turn on, an active one to
  // turn off.
  if (power.clicked) (void)core.run("mix.curve_eq", Json{{"track", strip.id.value}, {"on", eq->bypass}});
  return top + kHeight + 4.0F;
}

}  // namespace davud_ui::mix_window
