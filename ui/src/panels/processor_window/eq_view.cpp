/*
 * Draws the EQ view and lets the user edit the bands in it. The frequency axis is logarithmic from
 * 20 Hz to 20 kHz and the gain axis runs from -24 to 24 dB; EqPlot converts both ways, for drawing
 * and for dragging. eq_view paints the grid, then the response computed from the stored values,
 * then one handle per band on top. Edits from the handles go through set_param, while the drawing
 * keeps using the values read from the slot's insert.
 */
#include "davud/ui/panels/processor_window/eq_view.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>

#include "davud/dsp/plugins/eq.h"
#include "davud/kit/ui/ids.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/panels/processor_window/param_writes.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::plugins {

namespace {

constexpr float kRate = 48000.0F;
constexpr float kWheelLine = 40.0F;  // points per wheel notch
constexpr float kRangeDb = 24.0F;

// Parameter ids of each band, in the order in which the handles are numbered.
constexpr EqBand kSevenBands[] = {
    {"low_shelf_freq", "low_shelf_gain", "low_shelf_q"}, {"low_mid_freq", "low_mid_gain", "low_mid_q"},
    {"mid_freq", "mid_gain", "mid_q"},                   {"high_mid_freq", "high_mid_gain", "high_mid_q"},
    {"high_shelf_freq", "high_shelf_gain", "high_shelf_q"},
};
constexpr EqBand kOneBand[] = {{"freq", "gain", "q"}};

// Eases from 0 to 1 with a flat start and end; 0.25 gives about 0.16 and 0.5 gives 0.5. Input
// outside that range is held at the ends.
float smooth(float u) {
  u = std::clamp(u, 0.0F, 1.0F);
  return u * u * (3.0F - 2.0F * u);
}

// NaN falls back to the default; then the parameter's own range and rounding.
float settle(float value, const davud_dsp::ParamInfo& param) {
  return param.clamp(std::isnan(value) ? param.default_value : value);
}

ImVec2 eq_point(float x, float y) { return ImVec2(x, y); }

// Here y is the bottom of the text, which lets a label sit just above a grid line.
void left_bottom_text(ImDrawList& painter, float size, float x, float y, widgets::Rgba colour, std::string_view text) {
  const auto [w, h] = widgets::text_size(widgets::Family::Proportional, size, text);
  (void)w;
  widgets::draw_text(painter, widgets::Family::Proportional, size, x, y - h, widgets::Anchor::LeftTop, colour, text);
}

// Appended, not "+" + string: GCC 12 warns falsely (-Wrestrict) there.
std::string signed_whole(int v) { return std::string(v > 0 ? "+" : "").append(std::to_string(v)); }

}  // namespace

// 240 frequencies with a constant ratio between neighbours, from 20 Hz at index 0 to 20 kHz at
// index 239, so they land evenly spaced on the logarithmic axis. The table is built on the first
// call and shared afterwards.
const std::array<float, 240>& eq_frequencies() {
  static const std::array<float, 240> freqs = [] {
    std::array<float, 240> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = 20.0F * std::pow(1000.0F, static_cast<float>(i) / 239.0F);
    }
    return out;
  }();
  return freqs;
}

// The spans point into constant tables and stay valid for the whole run. An id other than
// "eq_7band" gets the single band.
std::span<const EqBand> eq_bands(std::string_view plugin_id) {
  if (plugin_id == "eq_7band") return kSevenBands;
  return kOneBand;
}

// Derives the id of a band's shape parameter from its frequency id: "freq" becomes "type" and
// "low_mid_freq" becomes "low_mid_type". An id without that ending comes back unchanged.
std::string shape_param(std::string_view freq_id) {
  std::string out(freq_id);
  if (out == "freq") return "type";
  if (const auto at = out.rfind("_freq"); at != std::string::npos && at + 5 == out.size()) out.replace(at, 5, "_type");
  return out;
}

// Stored values are floats, so 2.6 reads as shape 3 and -1 as shape 0. NaN and infinity are caught
// first because lround has no defined result for them. There is no upper limit; shape_curve draws
// an unknown number like shape 0.
int shape_index(float stored) noexcept {
  if (!std::isfinite(stored)) return 0;
  return std::max(static_cast<int>(std::lround(stored)), 0);
}

// 20 Hz falls on the left edge, 200 Hz a third of the way across and 20 kHz on the right edge. The
// frequency must be above zero and is not clamped.
float EqPlot::x_of(float hz) const { return plot.left + plot.width() * std::log(hz / 20.0F) / std::log(1000.0F); }

// Screen y grows downwards, so gain is subtracted from the middle: 12 dB lies a quarter of the
// plot's height above it. Gains beyond 24 dB stay on the edge.
float EqPlot::y_of(float db) const {
  const float mid = plot.center_y();
  return mid - plot.height() / 2.0F * std::clamp(db, -24.0F, 24.0F) / 24.0F;
}

// The inverse of x_of, held to the plot: a pointer in the middle gives about 632 Hz before the
// parameter's own range and rounding apply.
float EqPlot::dragged_freq(float pointer_x, const davud_dsp::ParamInfo& param) const {
  const float u = std::clamp((pointer_x - plot.left) / plot.width(), 0.0F, 1.0F);
  return settle(20.0F * std::pow(1000.0F, u), param);
}

// The inverse of y_of without its clamp; a pointer beyond the plot gives more than 24 dB until
// settle applies the parameter's range.
float EqPlot::dragged_gain(float pointer_y, const davud_dsp::ParamInfo& param) const {
  return settle((plot.center_y() - pointer_y) / (plot.height() / 2.0F) * kRangeDb,
                                param);
}

// Q changes by a ratio, so a step feels alike at low and high values. One wheel notch is 40
// points, which turns a Q of 1 into 1.16 upwards or 0.84 downwards.
float wheeled_q(float q, float d, const davud_dsp::ParamInfo& param) {
  return settle(q * (1.0F + 0.004F * d), param);
}

// Gives the small picture of a shape for x from 0 to 1, with heights from -1 to 1. These are
// sketches for the menu rows, not the computed response.
float shape_curve(int shape, float x) {
  switch (shape) {
    // Raised on the left and back to 0 from x = 0.7 on; shape 2 is its mirror image.
    case 1: return 1.0F - smooth((x - 0.3F) / 0.4F);
    case 2: return smooth((x - 0.3F) / 0.4F);
    // Starts at -1 and reaches 0 at the middle; shape 4 stays at 0 up to the middle and then falls
    // to -1.
    case 3: return smooth((x - 0.05F) / 0.45F) - 1.0F;
    case 4: return -smooth((x - 0.5F) / 0.45F);
    // A narrow dip to -1 at the middle, against the wider bump upwards of the default case.
    case 5: {
      const float u = (x - 0.5F) / 0.07F;
      return -std::exp(-u * u);
    }
    default: {
      const float u = (x - 0.5F) / 0.17F;
      return std::exp(-u * u);
    }
  }
}

// The index serves both as part of the id and as the number of the curve to draw, so rows must be
// passed in the order of the parameter's choices.
widgets::Response shape_row(widgets::Kit& kit, int index, std::string_view label, bool selected, widgets::Rgba accent) {
  const auto id = davud_kit::ui::derive(widgets::region_id(), "eq_shape_row", index);
  const auto response = widgets::allocate(kit, 164.0F, 26.0F, id, widgets::Sense::clicks());
  widgets::announce(kit, id, davud_kit::ui::Role::Label, label, response.rect, {}, selected);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto& r = response.rect;
  const auto look = view_look();
  if (response.hovered) {
    painter.AddRectFilled(eq_point(r.left, r.top), eq_point(r.right, r.bottom), widgets::packed(widgets::Rgba{22, 22, 22, 22}), 6.0F);
  } else if (selected) {
    painter.AddRectFilled(eq_point(r.left, r.top), eq_point(r.right, r.bottom), widgets::packed(widgets::Rgba{12, 12, 12, 12}), 6.0F);
  }
  const float box_left = r.left + 8.0F;
  const float box_mid = r.top + 5.0F + 8.0F;
  std::vector<ImVec2> line;
  // 29 points across 34 points of width; the curve reaches at most 6.72 above or below the row's
  // middle.
  for (int i = 0; i <= 28; ++i) {
    const float u = static_cast<float>(i) / 28.0F;
    line.emplace_back(box_left + u * 34.0F, box_mid - 0.42F * 16.0F * shape_curve(index, u));
  }
  painter.AddPolyline(line.data(), static_cast<int>(line.size()), widgets::packed(selected ? accent : look.dim), 1.6F);
  widgets::draw_text(painter, widgets::Family::Proportional, 12.0F, box_left + 34.0F + 10.0F, r.center_y(),
                     widgets::Anchor::LeftCenter, selected ? look.ink : look.dim, label);
  return response;
}

void eq_view(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
             const widgets::Rect& rect, widgets::Rgba accent) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  const EqPlot geo{inner_plot(rect)};
  const auto& p = geo.plot;
  const float mid = p.center_y();
  const float half = p.height() / 2.0F;

  // Frequency and gain grids.
  constexpr std::pair<float, std::string_view> kFreqLines[] = {{50, "50"}, {100, "100"}, {200, "200"}, {500, "500"},
                                                               {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}};
  for (const auto& [hz, label] : kFreqLines) {
    const float x = geo.x_of(hz);
    painter.AddLine(eq_point(x, p.top), eq_point(x, p.bottom), widgets::packed(kFaint));
    left_bottom_text(painter, 8.0F, x + 3.0F, p.bottom - 1.0F, look.label, label);
  }
  for (const int db : {-18, -12, -6, 0, 6, 12, 18}) {
    const float y = geo.y_of(static_cast<float>(db));
    painter.AddLine(eq_point(p.left, y), eq_point(p.right, y), widgets::packed(db == 0 ? kReference : kFaint));
    if (db == -18 || db == -12 || db == 12 || db == 18) {
      left_bottom_text(painter, 8.0F, p.left + 1.0F, y - 1.0F, look.label, signed_whole(db));
    }
  }

  // The response of the whole EQ with the stored values.
  std::vector<davud_dsp::plugins::eq::Setting> settings;
  settings.reserve(slot.insert->params.size());
  for (const auto& [id, value] : slot.insert->params) settings.emplace_back(id, value);
  const auto& freqs = eq_frequencies();
  const auto response = info.id == "eq_7band" ? davud_dsp::plugins::eq::eq7_response(settings, freqs, kRate)
                                              : davud_dsp::plugins::eq::eq1_response(settings, freqs, kRate);
  std::vector<std::array<float, 2>> points;
  std::vector<widgets::Rgba> tops;
  for (std::size_t i = 0; i < std::min(response.size(), freqs.size()); ++i) {
    // A value that is not finite is drawn as 0 dB so that it cannot break the line or the mesh.
    const float g = std::isfinite(response[i]) ? response[i] : 0.0F;
    const float y = geo.y_of(g);
    points.push_back({geo.x_of(freqs[i]), y});
    // The fill grows stronger away from the 0 dB line: 16% of the accent at 0 dB, 31% at 12 dB and
    // 46% at 24 dB.
    tops.push_back(widgets::times(accent, std::clamp(std::abs(y - mid) / half, 0.0F, 1.0F) * 0.3F + 0.16F));
  }
  auto mesh = fill_mesh(points, mid, accent, widgets::times(accent, 0.03F));
  // Even indices are the curve side of the mesh, one for each entry in tops; the baseline side
  // keeps its faint colour.
  for (std::size_t i = 0; i < tops.size(); ++i) mesh.vertices[2 * i].colour = tops[i];
  paint_mesh(painter, mesh);
  if (points.size() >= 2) {
    std::vector<ImVec2> line;
    for (const auto& [x, y] : points) line.emplace_back(x, y);
    painter.AddPolyline(line.data(), static_cast<int>(line.size()), widgets::packed(accent), 2.0F);
  }

  // The band handles.
  const auto bands = eq_bands(info.id);
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const auto* freq_info = info.param(bands[b].freq);
    const auto* gain_info = info.param(bands[b].gain);
    const auto* q_info = info.param(bands[b].q);
    // A handle needs the range and default of all three parameters, so a band lacking one of them
    // is left out.
    if (freq_info == nullptr || gain_info == nullptr || q_info == nullptr) continue;
    const std::string shape_id = shape_param(bands[b].freq);
    const auto* shape_info = info.param(shape_id);
    const int shape = shape_info != nullptr ? shape_index(param_value(*slot.insert, info, shape_id)) : 0;
    // Shapes 3 and up ignore gain here: their handle sits on the 0 dB line and moves sideways
    // only.
    const bool has_gain = shape <= 2;
    const float freq = param_value(*slot.insert, info, bands[b].freq);
    const float gain = has_gain ? param_value(*slot.insert, info, bands[b].gain) : 0.0F;
    const float cx = geo.x_of(freq);
    const float cy = geo.y_of(gain);
    const widgets::Rect square{cx - 11.0F, cy - 11.0F, cx + 11.0F, cy + 11.0F};
    // Track, slot, instrument and band together keep a handle's drag state apart from those of
    // other handles.
    const auto id = davud_kit::ui::derive(widgets::region_id(), "eq_handle", slot.track.value, slot.slot,
                                          slot.instrument, b);
    const auto r = widgets::sense(kit, square, id, widgets::Sense::clicks_and_drags());
    const std::string label = "Band " + std::to_string(b + 1) + " handle";
    widgets::announce(kit, id, davud_kit::ui::Role::Slider, label, square);

    const auto pointer = davud_kit::ui::pointer();
    if (r.dragged && pointer) {
      // Frequency and gain move together: one key for both keeps the drag one undo step.
      host.core.engine.hold_merge(merge_key(slot, bands[b].freq));
      // The values come from the pointer's position rather than its movement, so the handle's
      // centre follows the pointer. The handle drawn below still uses the values read earlier in
      // this frame.
      set_param(host, slot, *freq_info, geo.dragged_freq(pointer->first, *freq_info));
      if (has_gain) set_param(host, slot, *gain_info, geo.dragged_gain(pointer->second, *gain_info));
      // The merge key must be released here, or later edits would be held to it as well.
      host.core.engine.hold_merge(std::nullopt);
    }
    if (r.double_clicked && has_gain) set_param(host, slot, *gain_info, 0.0F);
    const std::string popup = "##eq_shapes" + std::to_string(b);
    if (r.secondary_clicked && shape_info != nullptr) ImGui::OpenPopup(popup.c_str());
    if (r.hovered) {
      const float d = ImGui::GetIO().MouseWheel * kWheelLine;
      if (d != 0.0F) set_param(host, slot, *q_info, wheeled_q(param_value(*slot.insert, info, bands[b].q), d, *q_info));
    }
    if (shape_info != nullptr) {
      // Must come before BeginPopup, as it sets the position of the next window; the list opens
      // just below the handle.
      ImGui::SetNextWindowPos(eq_point(cx, cy + 12.0F));
      if (ImGui::BeginPopup(popup.c_str())) {
        for (std::size_t i = 0; i < shape_info->choices.size(); ++i) {
          const auto row = shape_row(kit, static_cast<int>(i), shape_info->choices[i], static_cast<int>(i) == shape, accent);
          if (row.clicked) {
            // The choice's index is stored as a float, which shape_index turns back into the same
            // number.
            set_param(host, slot, *shape_info, static_cast<float>(i));
            ImGui::CloseCurrentPopup();
          }
        }
        ImGui::EndPopup();
      }
    }

    const bool lit = r.hovered || r.dragged || r.held;
    painter.AddCircleFilled(eq_point(cx, cy), lit ? 10.0F : 8.5F, widgets::packed(lit ? accent : look.panel));
    painter.AddCircle(eq_point(cx, cy), lit ? 10.0F : 8.5F, widgets::packed(accent), 0, 1.6F);
    if (info.id == "eq_7band") {
      widgets::draw_text(painter, widgets::Family::Bold, 9.5F, cx, cy, widgets::Anchor::Center,
                         lit ? widgets::Rgba{16, 18, 22, 255} : accent, std::to_string(b + 1));
    }
    // The hint about right-clicking appears only where the band has a shape parameter to open.
    widgets::tooltip(r, shape_info != nullptr
                            ? i18n::tr("Drag: frequency and gain · scroll: Q · double-click: gain to 0 · right-click: shape")
                            : i18n::tr("Drag: frequency and gain · scroll: Q · double-click: gain to 0"));
  }
}

}  // namespace davud_ui::panels::plugins
