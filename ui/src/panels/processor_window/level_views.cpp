/*
 * Draws two level displays for a processor window: an input/output curve with a gain reduction
 * bar, and a dip centred on one frequency. Small helpers turn parameter values into points, fill
 * shares and texts; dynamics_view and band_view fetch the values, call the helpers and paint into
 * the current ImGui window. One DynamicsPlot serves grid, curve and threshold line, which keeps
 * them aligned. Both views read parameters through slot.insert, so it has to be non-null. Later
 * shapes cover earlier ones, which is why grids are painted before curves.
 */
#include "davud/ui/panels/processor_window/level_views.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/plugins/frame_passes.h"

namespace davud_ui::panels::plugins {

namespace {

constexpr float kFloorDb = -60.0F;
constexpr float kMeterFullDb = 24.0F;

}  // namespace

// Maps -60 dB to x0 and 0 dB to x1 without clamping, so an input outside that span lands outside
// the plot.
float DynamicsPlot::x_of(float input_db) const { return x0 + (input_db + 60.0F) / 60.0F * (x1 - x0); }

// Screen y grows downwards, hence the subtraction from y1: -60 dB sits on the bottom edge, 0 dB on
// the top and -30 dB halfway.
float DynamicsPlot::y_of(float output_db) const {
  return y1 - (std::clamp(output_db, kFloorDb, 0.0F) + 60.0F) / 60.0F * (y1 - y0);
}

DynamicsPlot dynamics_plot(const widgets::Rect& rect) {
  // The 42 pixels kept free on the right hold the reduction bar, which dynamics_view paints from
  // 24 to 14 pixels inside the right edge.
  return {rect.left + 16.0F, rect.right - 42.0F, rect.top + 28.0F, rect.bottom - 24.0F};
}

Points transfer_points(std::string_view id, const ParamLookup& value, const DynamicsPlot& plot) {
  Points points;
  points.reserve(121);
  for (int i = 0; i <= 120; ++i) {
    // Steps of half a decibel: i = 0 gives -60 dB, i = 120 gives 0 dB, hence 121 points.
    const float d = -60.0F + 0.5F * static_cast<float>(i);
    const float o = std::min(std::max(transfer(id, value, d), kFloorDb), 0.0F);
    points.push_back({plot.x_of(d), plot.y_of(o)});
  }
  return points;
}

// Returns the filled share of the bar, so 6 dB gives 0.25 and 24 dB or more gives 1. Shares up to
// 0.005, about 0.12 dB, count as empty, and NaN fails the comparison and gives 0 as well.
float reduction_fill(float gr) noexcept {
  const float k = std::clamp(gr / kMeterFullDb, 0.0F, 1.0F);
  return k > 0.005F ? k : 0.0F;
}

std::string threshold_readout(float threshold_db) { return fmt::format("threshold {:.1f} dB", threshold_db); }

std::optional<std::string> reduction_readout(float gr) {
  // The negated comparison also turns NaN away. Anything above 0.05 rounds to at least 0.1, so the
  // text never reads "-0.0".
  if (!(gr > 0.05F)) return std::nullopt;
  return fmt::format("-{:.1f}", gr);
}

std::optional<float> track_reduction(const Host& host, davud_model::TrackId track) {
  const auto& tracks = host.passes.meters.tracks;
  const auto found = tracks.find(track);
  if (found == tracks.end()) return std::nullopt;
  return found->second.reduction;
}

Points band_dip(float freq, float range, const widgets::Rect& rect) {
  const float w = rect.width() - 24.0F;
  const float h = rect.height() - 28.0F;
  const float left = rect.left + 12.0F;
  const float y_ref = rect.top + 14.0F + 0.2F * h;
  // Keeps the logarithm below finite when the frequency is zero or negative.
  const float centre = std::max(freq, 20.0F);
  Points points;
  points.reserve(200);
  for (int i = 0; i < 200; ++i) {
    // Spaces the 200 points evenly on a logarithmic axis from 20 Hz to 20 kHz. These insets and
    // this axis have to match the plot and x_of in band_view, or the curve drifts off its grid.
    const float f = 20.0F * std::pow(1000.0F, static_cast<float>(i) / 199.0F);
    const float u = std::log(f / centre) / 0.35F;
    // A bell that is 1 at the centre and about 0.37 at 1.42 times the centre frequency. A range of
    // 40 dB pushes its peak down by three quarters of h.
    const float t = std::exp(-u * u);
    points.push_back({left + w * std::log(f / 20.0F) / std::log(1000.0F), y_ref + t * h * (range / 40.0F) * 0.75F});
  }
  return points;
}

std::string band_readout(float freq, float range) {
  return fmt::format("{:.1f} kHz  \u00b7  up to -{:.0f} dB", freq / 1000.0F, range);
}

void dynamics_view(const Host& host, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                   const widgets::Rect& rect, widgets::Rgba accent) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  const auto plot = dynamics_plot(rect);
  const auto value = lookup_of(slot, info);
  for (const float d : {-48.0F, -36.0F, -24.0F, -12.0F}) {
    hairline(painter, plot.x_of(d), plot.y0, plot.x_of(d), plot.y1, kFaint);
    hairline(painter, plot.x0, plot.y_of(d), plot.x1, plot.y_of(d), kFaint);
    place_text(painter, widgets::Family::Proportional, 8.0F, plot.x_of(d), plot.y1 + 1.0F, TextPlace::CentreTop,
               look.label, fmt::format("{:.0f}", d));
  }
  painter.AddRect(ImVec2(plot.x0, plot.y0), ImVec2(plot.x1, plot.y1), widgets::packed(kFaint));
  // Both axes span the same 60 dB, so this diagonal is where output equals input.
  hairline(painter, plot.x0, plot.y1, plot.x1, plot.y0, kAxis);
  const float threshold = value("threshold");
  hairline(painter, plot.x_of(threshold), plot.y0, plot.x_of(threshold), plot.y1, kMarker);
  filled_line(painter, transfer_points(info.id, value, plot), plot.y1, accent);

  const auto reduction = track_reduction(host, slot.track);
  // A track without a meter entry counts as no reduction: the bar stays empty and no number is
  // shown.
  const float gr = reduction.value_or(0.0F);
  painter.AddRectFilled(ImVec2(rect.right - 24.0F, plot.y0), ImVec2(rect.right - 14.0F, plot.y1),
                        widgets::packed(widgets::Rgba{18, 18, 18, 18}), 4.0F);
  if (const float k = reduction_fill(gr); k > 0.0F) {
    // The bar grows downwards from the top edge, so more reduction reaches lower.
    painter.AddRectFilled(ImVec2(rect.right - 24.0F, plot.y0),
                          ImVec2(rect.right - 14.0F, plot.y0 + k * (plot.y1 - plot.y0)), widgets::packed(accent), 4.0F);
  }
  place_text(painter, widgets::Family::Bold, 8.0F, rect.right - 19.0F, plot.y1 + 1.0F, TextPlace::CentreTop, look.dim,
             i18n::tr("GR"));
  place_text(painter, widgets::Family::Monospace, 9.5F, rect.left + 12.0F, rect.top + 8.0F, TextPlace::LeftTop, look.dim,
             threshold_readout(threshold));
  if (const auto text = reduction_readout(gr)) {
    place_text(painter, widgets::Family::Monospace, 9.5F, rect.right - 10.0F, rect.top + 8.0F, TextPlace::RightTop,
               accent, *text);
  }
}

void band_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
               const widgets::Rect& rect, widgets::Rgba accent) {
  (void)core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  const auto plot = inner_plot(rect);
  const auto x_of = [&](float f) { return plot.left + plot.width() * std::log(f / 20.0F) / std::log(1000.0F); };
  constexpr std::pair<float, std::string_view> kLines[] = {{100, "100"}, {1000, "1k"}, {5000, "5k"}, {10000, "10k"}};
  for (const auto& [hz, label] : kLines) {
    hairline(painter, x_of(hz), plot.top, x_of(hz), plot.bottom, kFaint);
    place_text(painter, widgets::Family::Proportional, 8.0F, x_of(hz) + 3.0F, plot.bottom, TextPlace::LeftBottom,
               look.label, label);
  }
  // The same height as y_ref in band_dip; the fill closes against this line, so the two have to
  // change together.
  const float y_ref = plot.top + 0.2F * plot.height();
  hairline(painter, plot.left, y_ref, plot.right, y_ref, kReference);
  const float freq = param_value(*slot.insert, info, "freq");
  const float range = param_value(*slot.insert, info, "range");
  const auto dip = band_dip(freq, range, rect);
  paint_mesh(painter, fill_mesh(dip, y_ref, widgets::times(accent, 0.3F), widgets::times(accent, 0.03F)));
  open_line(painter, dip, accent, 2.0F);
  view_readout(painter, rect, band_readout(freq, range));
}

}  // namespace davud_ui::panels::plugins
