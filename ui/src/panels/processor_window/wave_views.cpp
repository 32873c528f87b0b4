/*
 * Draws three waveform views: a modulation sweep, a level or polarity change, and a tone or noise
 * source. Each view function reads its parameters, turns them into amplitudes and points through
 * the helpers above it, and paints curve and readout into the current ImGui window. No state
 * survives a call. The wave numbers of sweep_wave() and tone_values() are separate lists: 1 is a
 * triangle in the first and a square in the second.
 */
#include "davud/ui/panels/processor_window/wave_views.h"

#include "davud/ui/app_core.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <fmt/format.h>
#include <imgui.h>

namespace davud_ui::panels::plugins {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint32_t kNoiseSeed = 0x2545F491U;

float fraction(float x) { return x - std::floor(x); }

}  // namespace

// Non-finite and negative values give 0. There is no upper limit, so both switches on the result
// need their default branch.
int wave_index(float stored) noexcept {
  if (!std::isfinite(stored)) return 0;
  return std::max(static_cast<int>(std::lround(stored)), 0);
}

// For auto_pan the rate is divided by 60, so 120 becomes 2 Hz, and the strength is fixed at 100.
// Other ids use the larger of two parameter names and a sine.
SweepInputs sweep_inputs(std::string_view plugin_id, const ParamLookup& value) {
  if (plugin_id == "auto_pan") return {value("rate") / 60.0F, value("width"), 100.0F, wave_index(value("waveform"))};
  return {std::max(value("rate"), value("mod_rate")), std::max(value("depth"), value("mod_depth")), value("mix"), 0};
}

// Expects p in [0, 1) and returns -1 to 1. Case 5 is a half-sine hump rising from -1. Case 6 is
// the triangle snapped to steps of 0.5: p = 0.1 gives -0.6, which becomes -0.5.
float sweep_wave(int wave, float p) {
  switch (wave) {
    case 1: return 1.0F - 4.0F * std::abs(p - 0.5F);
    case 2: return p < 0.5F ? 1.0F : -1.0F;
    case 3: return 2.0F * p - 1.0F;
    case 4: return 1.0F - 2.0F * p;
    case 5: return 2.0F * std::sin(kPi * p) - 1.0F;
    case 6: return std::round(2.0F * (1.0F - 4.0F * std::abs(p - 0.5F))) / 2.0F;
    default: return std::sin(2.0F * kPi * p);
  }
}

// The width covers two seconds, so 1.5 Hz shows three cycles. The cap of 12 applies to the drawing
// alone, where 321 points still leave about 13 per cycle; sweep_readout() prints the uncapped
// rate.
Points sweep_points(const SweepInputs& in, const widgets::Rect& inner) {
  const float a = std::max(inner.height() / 2.0F - 8.0F, 4.0F) * std::min(std::max(in.depth / 100.0F, 0.04F), 1.0F);
  const float rate = std::min(in.rate, 12.0F);
  const float yc = inner.center_y();
  Points points;
  points.reserve(321);
  for (int i = 0; i <= 320; ++i) {
    const float u = static_cast<float>(i) / 320.0F;
    const float p = fraction(rate * 2.0F * u);
    points.push_back({inner.left + u * inner.width(), yc - a * sweep_wave(in.wave, p)});
  }
  return points;
}

float sweep_strength(float mix) { return std::clamp(mix / 100.0F, 0.0F, 1.0F) * 0.6F + 0.4F; }

std::string sweep_readout(const SweepInputs& in) {
  return fmt::format("{:.2f} Hz  \u00b7  depth {:.0f}%", in.rate, in.depth);
}

// Both branches give 0.5 at 0 dB, so the curve has no jump there; -12 dB gives about 0.35 and +12
// dB 0.75. The early return also keeps a negative base out of pow(), which would yield NaN.
float level_amplitude(float db) {
  if (db <= -60.0F) return 0.0F;
  if (db <= 0.0F) return 0.5F * std::pow(db / 60.0F + 1.0F, 1.6F);
  return 0.5F + 0.5F * std::min(db / 24.0F, 1.0F);
}

// Without a scale the view shows a plain polarity flip at 0 dB, and no parameter is looked up.
LevelInputs level_inputs(bool scale, const ParamLookup& value) {
  if (!scale) return {false, 0.0F, true};
  return {true, value("gain"), value("invert") >= 0.5F};
}

std::string level_label(int db) { return db == 0 ? std::string("0") : fmt::format("{:+d}", db); }

// Two full cycles. A positive b swings up first on screen and a negative one down, which is how
// level_view() shows inversion.
Points level_wave(float xs, float xe, float centre, float b) {
  Points points;
  points.reserve(161);
  for (int i = 0; i <= 160; ++i) {
    const float u = static_cast<float>(i) / 160.0F;
    points.push_back({xs + u * (xe - xs), centre + b * std::sin(-4.0F * kPi * u)});
  }
  return points;
}

std::string level_readout(const LevelInputs& in) {
  if (!in.scale) return "\u00d8  180\u00b0";
  // Same -60 dB limit as in level_amplitude(), so the text changes exactly when the curve goes
  // flat.
  std::string text = in.gain <= -60.0F ? std::string("\u2212\u221e dB") : fmt::format("{:+.1f} dB", in.gain);
  if (in.inverted) text += "  \u00b7  \u00d8";
  return text;
}

// Three cycles of 120 steps, both ends included. The noise restarts from the same seed on each
// call, so the picture holds still between frames. The seed must not be zero, or the shifts and
// XORs would yield zero forever.
std::array<float, 361> tone_values(int wave) {
  std::array<float, 361> values{};
  std::uint32_t x = kNoiseSeed;
  float smoothed = 0.0F;
  for (int i = 0; i <= 360; ++i) {
    const float c = 3.0F * static_cast<float>(i) / 360.0F;
    const float q = fraction(c);
    float v = 0.0F;
    switch (wave) {
      case 1: v = q < 0.5F ? 1.0F : -1.0F; break;
      case 2: v = 2.0F * q - 1.0F; break;
      // The quarter-cycle offset makes the triangle start at zero and rise, like the sine.
      case 3: v = 1.0F - 4.0F * std::abs(fraction(c + 0.25F) - 0.5F); break;
      case 4:
      case 5: {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const float r = static_cast<float>(static_cast<double>(x) * 0x1p-32 * 2.0 - 1.0);
        // Averaging shrinks the noise, so wave 5 is scaled up by 2.6 and then clamped.
        smoothed = 0.14F * r + 0.86F * smoothed;
        v = wave == 4 ? 0.9F * r : std::clamp(2.6F * smoothed, -1.0F, 1.0F);
        break;
      }
      default: v = std::sin(2.0F * kPi * q); break;
    }
    values[static_cast<std::size_t>(i)] = v;
  }
  return values;
}

// At -60 dB and below a quarter of the height remains; -30 dB gives 0.75 * 0.5 + 0.25 = 0.625.
float tone_amplitude(float level, float h) {
  return (0.75F * std::clamp((level + 60.0F) / 60.0F, 0.0F, 1.0F) + 0.25F) * (h / 2.0F - 6.0F);
}

std::string tone_readout(int wave, float freq, float level) {
  if (wave >= 4) return fmt::format("{:.1f} dB", level);
  if (freq >= 1000.0F) return fmt::format("{:.2f} kHz  \u00b7  {:.1f} dB", freq / 1000.0F, level);
  return fmt::format("{:.0f} Hz  \u00b7  {:.1f} dB", freq, level);
}

void sweep_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                const widgets::Rect& rect, widgets::Rgba accent) {
  (void)core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto inner = inner_plot(rect);
  const float yc = inner.center_y();
  hairline(painter, inner.left, yc, inner.right, yc, kAxis);
  // On the two-second width these lines are half a second apart.
  for (const float share : {0.25F, 0.5F, 0.75F}) {
    const float x = inner.left + share * inner.width();
    hairline(painter, x, inner.top, x, inner.bottom, kFaint);
  }
  const auto in = sweep_inputs(info.id, lookup_of(slot, info));
  const auto points = sweep_points(in, inner);
  const auto c = widgets::times(accent, sweep_strength(in.mix));
  paint_mesh(painter, fill_mesh(points, yc, widgets::times(c, 0.22F), widgets::times(c, 0.02F)));
  open_line(painter, points, c, 2.0F);
  view_readout(painter, rect, sweep_readout(in));
}

void level_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                const widgets::Rect& rect, widgets::Rgba accent, bool scale) {
  (void)core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  const float y_top = rect.top + 14.0F;
  const float y_bot = rect.bottom - 14.0F;
  const float centre = (y_top + y_bot) / 2.0F;
  const float half = (y_bot - y_top) / 2.0F - 2.0F;
  const float xs = rect.left + 12.0F + (scale ? 26.0F : 0.0F);
  const float xe = rect.right - 12.0F;
  for (const int db : {12, 0, -12, -24}) {
    const float a = level_amplitude(static_cast<float>(db));
    const auto colour = db == 0 ? kReference : widgets::Rgba{14, 14, 14, 14};
    hairline(painter, xs, centre - a * half, xe, centre - a * half, colour);
    hairline(painter, xs, centre + a * half, xe, centre + a * half, colour);
    if (scale && db != -12) {
      place_text(painter, widgets::Family::Monospace, 8.0F, rect.left + 32.0F, centre - a * half, TextPlace::RightMiddle,
                 look.dim, level_label(db));
    }
  }
  hairline(painter, xs, centre, xe, centre, kFaint);
  // Half of the height is the 0 dB amplitude, so the curve painted next covers this reference at
  // unity gain.
  open_line(painter, level_wave(xs, xe, centre, 0.5F * half), widgets::Rgba{46, 46, 46, 46}, 1.5F);
  const auto in = level_inputs(scale, lookup_of(slot, info));
  const float b = level_amplitude(in.gain) * half * (in.inverted ? -1.0F : 1.0F);
  filled_line(painter, level_wave(xs, xe, centre, b), centre, accent);
  view_readout(painter, rect, level_readout(in));
}

void tone_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
               const widgets::Rect& rect, widgets::Rgba accent) {
  (void)core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto inner = inner_plot(rect);
  const float yc = inner.center_y();
  hairline(painter, inner.left, yc, inner.right, yc, kAxis);
  const int wave = wave_index(param_value(*slot.insert, info, "waveform"));
  const float freq = param_value(*slot.insert, info, "freq");
  const float level = param_value(*slot.insert, info, "level");
  const float a = tone_amplitude(level, inner.height());
  const auto values = tone_values(wave);
  Points points;
  points.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The divisor is values.size() - 1; keep them in step so that the last point lands on
    // inner.right.
    points.push_back({inner.left + static_cast<float>(i) / 360.0F * inner.width(), yc - a * values[i]});
  }
  open_line(painter, points, accent, 2.0F);
  view_readout(painter, rect, tone_readout(wave, freq, level));
}

}  // namespace davud_ui::panels::plugins
