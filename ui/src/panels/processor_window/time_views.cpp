/*
 * Draws three plugin views along a time axis: a decaying tail, a row of echoes, and a short burst
 * beside its delayed copy. Each view function reads its parameters from the slot, hands them to
 * small pure functions that return seconds, screen points or text, and paints the result into the
 * current ImGui window, so it must run between that window's Begin and End. Nothing is kept
 * between calls. Screen y grows downwards, which is why heights are subtracted from a bottom edge.
 */
#include "davud/ui/panels/processor_window/time_views.h"

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

namespace davud_ui::panels::plugins {

namespace {

// Must stay in ascending order, because full_scale() returns the first entry that is large enough.
constexpr float kFullScales[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};

ImVec2 time_view_point(float x, float y) { return ImVec2(x, y); }

}  // namespace

// The axis runs 15% past the decay and spans at least 0.6 s. With 20 ms of pre-delay and a 2 s
// decay, total is 2 * 1.15 + 0.02 = 2.32 s and the step is 0.25 s.
DecayAxis decay_axis(float pre_delay_ms, float decay_s) {
  DecayAxis axis;
  axis.pre = pre_delay_ms / 1000.0F;
  axis.total = std::max(decay_s * 1.15F + axis.pre, 0.6F);
  axis.step = axis.total > 8.0F ? 2.0F : axis.total > 3.0F ? 1.0F : 0.25F;
  return axis;
}

// Each time is k * step, not a running sum, so rounding does not build up. The axis end gets no
// line: 2.32 s gives nine, from 0.25 to 2.25. A NaN total gives none.
std::vector<float> decay_grid(const DecayAxis& axis) {
  std::vector<float> times;
  if (!(axis.total > axis.step)) return times;
  for (int k = 1;; ++k) {
    const float t = static_cast<float>(k) * axis.step;
    if (!(t < axis.total)) break;
    times.push_back(t);
  }
  return times;
}

std::string seconds_label(float t) { return fmt::format("{} s", t); }

// The tail starts at the pre-delay, not at the left edge. One decay time later e is exp(-6.9),
// about 0.001, a fall of 60 dB. Mix from 0 to 100 sets the peak between 25% and 85% of the plot
// height.
Points decay_tail(const DecayAxis& axis, float decay_s, float mix, const widgets::Rect& inner) {
  const float w = inner.width();
  const float h = inner.height();
  const float height = mix * 0.6F / 100.0F + 0.25F;
  Points points;
  points.reserve(161);
  for (int i = 0; i <= 160; ++i) {
    const float t = axis.pre + static_cast<float>(i) * (axis.total - axis.pre) / 160.0F;
    const float e = std::exp(-6.9F * (t - axis.pre) / std::max(decay_s, 0.05F));
    points.push_back({inner.left + w * t / axis.total, inner.bottom - e * height * h});
  }
  return points;
}

std::string decay_readout(float pre_delay_ms, float decay_s) {
  return fmt::format("pre {:.0f} ms  \u00b7  decay {:.1f} s", pre_delay_ms, decay_s);
}

// Counts repeats until the level falls to 2%: -3.912 is ln(0.02), so 50% feedback gives 3.912 /
// 0.693 = 5.6, rounded up to 6. The cap at 0.99 keeps log(fb) away from zero.
int echo_repeats(float feedback) {
  const float fb = std::min(std::abs(feedback) / 100.0F, 0.99F);
  if (!(fb >= 0.02F)) return 1;
  return std::clamp(static_cast<int>(std::ceil(-3.912023F / std::log(fb))), 1, 14);
}

// From 1 ms upwards time_ms cancels out of x, so spacing depends on the repeat count: six bars sit
// at k / 6.6 of the width. The first bar has a = 1 even without feedback.
std::vector<EchoBar> echo_bars(float time_ms, float feedback, float mix, const widgets::Rect& rect) {
  const float fb = std::min(std::abs(feedback) / 100.0F, 0.99F);
  const int n = echo_repeats(feedback);
  const float m = std::max(mix / 100.0F, 0.15F);
  const float xl = rect.left + 12.0F;
  const float xr = rect.right - 12.0F;
  const float yb = rect.bottom - 14.0F;
  const float hb = yb - (rect.top + 14.0F);
  std::vector<EchoBar> bars;
  bars.reserve(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    const float a = std::pow(fb, static_cast<float>(k - 1));
    const float x = xl + static_cast<float>(k) * time_ms * (xr - xl) /
                             ((static_cast<float>(n) + 0.6F) * std::max(time_ms, 1.0F));
    bars.push_back({x, yb - 0.9F * hb * a * m, a * m});
  }
  return bars;
}

std::string echo_readout(float time_ms, float feedback) {
  return fmt::format("{:.0f} ms  \u00b7  feedback {:.0f}%", time_ms, feedback);
}

// 10 ms plus 480 samples at 48000 Hz is 20 ms. The floor on rate prevents a division by zero.
double shift_ms(double delay_ms, double delay_samples, double rate) {
  return delay_ms + delay_samples * 1000.0 / std::max(rate, 1.0);
}

// Leaves 20% of headroom: 20 ms needs 24, so the ruler ends at 50. Above about 833 ms the table
// runs out and 2000 is used.
float full_scale(double ms) {
  for (const float f : kFullScales) {
    if (static_cast<double>(f) >= 1.2 * ms) return f;
  }
  return 2000.0F;
}

std::string ruler_label(float v, float full) {
  if (v == 0.0F) return "0";
  if (full < 10.0F) return fmt::format("{:.1f} ms", v);
  return fmt::format("{:.0f} ms", v);
}

// A delay past full scale stays at the right end of the ruler, and a negative one at x0.
float OffsetGeometry::delayed_x(double ms, float full) const {
  return x0 + length * static_cast<float>(std::clamp(ms / static_cast<double>(full), 0.0, 1.0));
}

// The ruler gives up the burst's width, so a burst starting at full scale still ends at gr. For a
// rect 424 wide, w is 400 and 10 + 326 + 64 fills it.
OffsetGeometry offset_geometry(const widgets::Rect& rect) {
  OffsetGeometry geo;
  geo.gl = rect.left + 12.0F;
  geo.gr = rect.right - 12.0F;
  const float w = geo.gr - geo.gl;
  geo.x0 = geo.gl + 10.0F;
  geo.length = w - 10.0F - 0.16F * w;
  geo.burst_width = 0.16F * w;
  geo.yr = rect.bottom - 26.0F;
  geo.yc = (rect.top + 40.0F + geo.yr) / 2.0F;
  geo.amplitude = (geo.yr - (rect.top + 40.0F)) * 0.5F - 6.0F;
  return geo;
}

// The phase covers 7 pi, so the burst makes three and a half cycles and ends on the centre line.
// The minus sign makes the first swing go up on screen.
Points burst(const OffsetGeometry& geo, float xs) {
  Points points;
  points.reserve(73);
  for (int j = 0; j <= 72; ++j) {
    const float u = static_cast<float>(j) / 72.0F;
    points.push_back({xs + u * geo.burst_width, geo.yc + std::sin(-21.99115F * u) * std::exp(-4.2F * u) * geo.amplitude});
  }
  return points;
}

std::string offset_readout(double ms, double rate) {
  return fmt::format("{:.2f} ms  \u00b7  {:.0f} smp  \u00b7  {:.2f} m", ms, std::round(rate * ms / 1000.0), ms * 0.343);
}

void decay_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                const widgets::Rect& rect, widgets::Rgba accent) {
  (void)core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  const auto inner = inner_plot(rect);
  const float pre = param_value(*slot.insert, info, "pre_delay");
  const float decay = param_value(*slot.insert, info, "decay");
  const float mix = param_value(*slot.insert, info, "mix");
  const auto axis = decay_axis(pre, decay);
  for (const float t : decay_grid(axis)) {
    // Same mapping as in decay_tail(), so the grid and the curve share one time axis; change both
    // together.
    const float x = inner.left + inner.width() * t / axis.total;
    hairline(painter, x, inner.top, x, inner.bottom, kFaint);
    place_text(painter, widgets::Family::Proportional, 8.0F, x + 3.0F, inner.bottom, TextPlace::LeftBottom, look.label,
               seconds_label(t));
  }
  painter.AddRectFilled(time_view_point(inner.left, inner.top + 0.1F * inner.height()), time_view_point(inner.left + 3.0F, inner.bottom),
                        widgets::packed(look.dim), 2.0F);
  filled_line(painter, decay_tail(axis, decay, mix, inner), inner.bottom, accent);
  view_readout(painter, rect, decay_readout(pre, decay));
}

void echo_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
               const widgets::Rect& rect, widgets::Rgba accent) {
  (void)core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  // These margins repeat those in echo_bars() and must match them, or the bars no longer stand on
  // the base line.
  const float xl = rect.left + 12.0F;
  const float yb = rect.bottom - 14.0F;
  const float hb = yb - (rect.top + 14.0F);
  hairline(painter, xl, yb, rect.right - 12.0F, yb, kAxis);
  painter.AddRectFilled(time_view_point(xl, rect.top + 14.0F + 0.1F * hb), time_view_point(xl + 5.0F, yb), widgets::packed(look.dim), 3.0F);
  const float time = param_value(*slot.insert, info, "time");
  const float feedback = param_value(*slot.insert, info, "feedback");
  const float mix = param_value(*slot.insert, info, "mix");
  for (const auto& bar : echo_bars(time, feedback, mix, rect)) {
    painter.AddRectFilled(time_view_point(bar.x - 2.5F, bar.top), time_view_point(bar.x + 2.5F, yb),
                          widgets::packed(widgets::times(accent, bar.weight * 0.65F + 0.35F)), 3.0F);
  }
  view_readout(painter, rect, echo_readout(time, feedback));
}

void offset_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                 const widgets::Rect& rect, widgets::Rgba accent) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  const auto geo = offset_geometry(rect);
  const double rate = core.engine.session().sample_rate.hz;
  const double ms = shift_ms(param_value(*slot.insert, info, "delay_ms"), param_value(*slot.insert, info, "delay_samples"),
                             rate);
  const float full = full_scale(ms);
  // Eleven ticks, with each fifth one taller and labelled: 0, 25 and 50 ms on a 50 ms scale.
  for (int c = 0; c <= 10; ++c) {
    const float x = geo.x0 + geo.length * static_cast<float>(c) / 10.0F;
    const bool major = c % 5 == 0;
    hairline(painter, x, geo.yr - (major ? 7.0F : 3.5F), x, geo.yr,
             major ? widgets::Rgba{60, 60, 60, 60} : widgets::Rgba{26, 26, 26, 26});
    if (major) {
      place_text(painter, widgets::Family::Monospace, 8.0F, x, geo.yr + 2.0F, TextPlace::CentreTop, look.dim,
                 ruler_label(static_cast<float>(c) * full / 10.0F, full));
    }
  }
  hairline(painter, geo.gl, geo.yc, geo.gr, geo.yc, kFaint);
  open_line(painter, burst(geo, geo.x0), widgets::Rgba{52, 52, 52, 52}, 1.5F);
  const float xd = geo.delayed_x(ms, full);
  if (ms > 0.0) {
    const float y = rect.top + 32.0F;
    const auto arrow = widgets::times(accent, 0.7F);
    hairline(painter, geo.x0, y, xd, y, arrow);
    hairline(painter, geo.x0, y - 3.0F, geo.x0, y, arrow);
    hairline(painter, xd, y - 3.0F, xd, y, arrow);
  }
  // Painted after the grey undelayed burst, so it lies on top where the two overlap.
  open_line(painter, burst(geo, xd), accent, 2.0F);
  view_readout(painter, rect, offset_readout(ms, rate));
}

}  // namespace davud_ui::panels::plugins
