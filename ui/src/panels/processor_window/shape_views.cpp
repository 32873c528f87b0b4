/*
 * Draws the pictures for waveshapers, tape, pitch, low cut and the amplitude envelope. The upper
 * functions only calculate points, angles, sizes and texts; the view functions below read the
 * parameters through slot.insert, which has to be non-null, and paint into the current ImGui
 * window. Several views repeat an inset or a floor from their helper, and such pairs have to
 * change together. tape_view is the one that moves, and it asks for another frame while its reels
 * turn.
 */
#include "davud/ui/panels/processor_window/shape_views.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::panels::plugins {

namespace {

constexpr float kTwoPi = 2.0F * std::numbers::pi_v<float>;

ImVec2 shape_point(float x, float y) { return ImVec2(x, y); }

// The panel background lifted by 15.3 in each colour, opaque.
widgets::Rgba reel_colour(widgets::Rgba panel) {
  const auto lift = [](std::uint8_t c) {
    // The clamp comes before the narrowing cast, so a bright 250 becomes 255 instead of wrapping
    // round to a dark value.
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(c) + 15.3F, 0.0F, 255.0F));
  };
  return {lift(panel.r), lift(panel.g), lift(panel.b), 255};
}

}  // namespace

// Maps an input from -1 to 1 to the drawn output, also held to -1 to 1. An id other than "lofi"
// and "rectifier" gets the tanh curve.
float shaper_output(std::string_view plugin_id, const ParamLookup& value, float e) {
  float f = 0.0F;
  if (plugin_id == "lofi") {
    // Bits divided by 3 are held between 1 and 5, giving 2 to 32 steps per unit. Twelve bits give
    // 16 steps, so an input of 0.3 is drawn at 5/16 = 0.3125.
    const float steps = std::pow(2.0F, std::min(std::max(value("bits") / 3.0F, 1.0F), 5.0F));
    f = std::round(e * steps) / steps;
  } else if (plugin_id == "rectifier") {
    // From 0.5 up the negative half is folded upwards; below that it is cut to zero.
    f = value("mode") >= 0.5F ? std::abs(e) : std::max(e, 0.0F);
  } else {
    // Drive is in decibels, so 20 gives a gain of 10.
    const float g = std::pow(10.0F, value("drive") / 20.0F);
    const float m = value("bias") / 100.0F * 0.3F;
    // Subtracting the tanh of the bias alone keeps zero input at zero output. Dividing by tanh(g)
    // brings full input to 1 when there is no bias, and the floor of 0.001 avoids dividing by
    // almost nothing at very low gain.
    f = (std::tanh((e + m) * g) - std::tanh(m * g)) / std::max(std::tanh(g), 0.001F);
  }
  return std::clamp(f, -1.0F, 1.0F);
}

Points shaper_points(std::string_view plugin_id, const ParamLookup& value, const widgets::Rect& inner) {
  const float cx = inner.center_x();
  const float cy = inner.center_y();
  Points points;
  points.reserve(161);
  for (int i = 0; i <= 160; ++i) {
    // Runs from -1 at i = 0 through 0 at i = 80 to 1 at i = 160. Below, y is subtracted from the
    // centre because screen y grows downwards.
    const float e = 2.0F * static_cast<float>(i) / 160.0F - 1.0F;
    points.push_back({cx + e * inner.width() / 2.0F, cy - shaper_output(plugin_id, value, e) * inner.height() / 2.0F});
  }
  return points;
}

std::string_view speed_label(int speed) {
  switch (speed) {
    case 0: return "7.5 ips";
    case 1: return "15 ips";
    case 2: return "30 ips";
    // Any other speed gives an empty label, which tape_view takes as a sign to draw no text.
    default: return {};
  }
}

bool reels_turn(bool playing, bool bypassed) noexcept { return playing && !bypassed; }

float reel_angle(bool turning, int speed, double seconds) noexcept {
  if (!turning) return 0.4F;
  return static_cast<float>((1.2 + speed) * seconds);
}

// The width term leaves 12 pixels beside each of the two reels, which stand 16 apart; the height
// term leaves 20 pixels between reels and tape path. A view of 400 by 160 gives min(50, 90) = 50.
// The floor of 20 wins in small views, even if the reels then no longer fit.
float reel_radius(const widgets::Rect& rect) noexcept {
  return std::max(std::min(rect.height() / 2.0F - 30.0F, rect.width() / 4.0F - 10.0F), 20.0F);
}

// A hundred cents make a semitone: 3 semitones and -50 cents give 2.5, which pitch_text shows as
// "+2.50 st".
float pitch_shift(float semitones, float cents) noexcept { return semitones + cents / 100.0F; }

std::string pitch_text(float shift) { return fmt::format("{:+.2f} st", shift); }

std::string pitch_label(int v) { return fmt::format("{:+d}", v); }

PitchScale pitch_scale(const widgets::Rect& rect) {
  // The middle value comes to the rect's width less 36, which leaves 18 pixels on either side.
  return {rect.left + 18.0F, (rect.right - 12.0F) - (rect.left + 12.0F) - 12.0F, rect.bottom - 30.0F};
}

// Loss of a first-order low cut as a positive number of decibels: about 3 at the cutoff and about
// 20 at a tenth of it. f has to be above zero.
float low_cut_attenuation(float f, float fc) { return -20.0F * std::log10(f / std::sqrt(f * f + fc * fc)); }

// A logarithmic axis from 0.5 Hz to 200 Hz, since 0.5 * 400 = 200; 20 Hz lies about 62 percent
// across.
float LowCutPlot::x_of(float f) const { return xl + (xr - xl) * std::log(f / 0.5F) / std::log(400.0F); }

// No loss sits on y0 and 30 dB on yb; deeper losses stay on the bottom edge.
float LowCutPlot::y_of(float attenuation) const { return y0 + std::clamp(attenuation / 30.0F, 0.0F, 1.0F) * (yb - y0); }

LowCutPlot low_cut_plot(const widgets::Rect& rect) {
  return {rect.left + 12.0F, rect.right - 12.0F, rect.top + 14.0F, rect.bottom - 26.0F, rect.top + 32.0F};
}

Points low_cut_points(float cutoff, const LowCutPlot& plot) {
  const float fc = std::max(cutoff, 0.1F);
  Points points;
  points.reserve(121);
  for (int i = 0; i <= 120; ++i) {
    // Even steps on the logarithmic axis, from 0.5 Hz at i = 0 to 200 Hz at i = 120.
    const float f = 0.5F * std::pow(400.0F, static_cast<float>(i) / 120.0F);
    points.push_back({plot.x_of(f), plot.y_of(low_cut_attenuation(f, fc))});
  }
  return points;
}

std::string low_cut_readout(float cutoff) { return fmt::format("{:.1f} Hz  \u00b7  \u22123 dB", cutoff); }

std::array<std::array<float, 2>, 5> envelope_corners(float attack_ms, float decay_ms, float sustain_percent,
                                                     float release_ms, const widgets::Rect& rect) {
  // Squeezes times so that long stages do not crowd out short ones: 40 ms gives 0.69 and 4000 ms
  // only 4.6. Negative times count as zero.
  const auto squeezed = [](float ms) { return std::log(std::max(ms, 0.0F) / 40.0F + 1.0F); };
  const float la = squeezed(attack_ms);
  const float ld = squeezed(decay_ms);
  const float lr = squeezed(release_ms);
  // Sustain has no length of its own and gets a fixed share of 1.2.
  const float total = std::max(la + ld + 1.2F + lr, 0.01F);
  const float s = std::clamp(sustain_percent / 100.0F, 0.0F, 1.0F);
  const float xl = rect.left + 12.0F;
  const float xr = rect.right - 12.0F;
  const float yt = rect.top + 14.0F;
  const float yb = rect.bottom - 14.0F;
  const auto x_of = [&](float t) { return xl + (xr - xl) * t / total; };
  const float held = yb - s * (yb - yt);
  // Start, peak, end of decay, end of sustain and end of release. With no attack, 40 ms decay and
  // 40 ms release, the total is 2.59 and the sustain runs from about 27 to 73 percent of the
  // width.
  return {{{xl, yb}, {x_of(la), yt}, {x_of(la + ld), held}, {x_of(la + ld + 1.2F), held}, {xr, yb}}};
}

void shaper_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                 const widgets::Rect& rect, widgets::Rgba accent) {
  (void)core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto inner = inner_plot(rect);
  hairline(painter, inner.left, inner.center_y(), inner.right, inner.center_y(), kFaint);
  hairline(painter, inner.center_x(), inner.top, inner.center_x(), inner.bottom, kFaint);
  // The diagonal marks output equal to input, so the distance of the curve from it shows the
  // shaping.
  hairline(painter, inner.left, inner.bottom, inner.right, inner.top, kAxis);
  open_line(painter, shaper_points(info.id, lookup_of(slot, info), inner), accent, 2.0F);
}

void tape_view(AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info, const widgets::Rect& rect,
               widgets::Rgba accent) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  const int speed = static_cast<int>(std::lround(param_value(*slot.insert, info, "speed")));
  const float drive = param_value(*slot.insert, info, "drive");
  const bool turning = reels_turn(core.engine.transport().playing, slot.insert->bypass);
  const float phi = reel_angle(turning, speed, ImGui::GetTime());
  // Requests the next frame only while turning; the angle depends on the clock and would otherwise
  // move only when something else causes a repaint.
  if (turning) core.repaint_wanted = true;

  const float r = reel_radius(rect);
  const float cx = rect.center_x();
  const float reel_y = rect.top + 16.0F + r;
  const float left_x = cx - r - 8.0F;
  const float right_x = cx + r + 8.0F;
  const float path_y = rect.bottom - 24.0F;
  const auto tape = widgets::times(accent, 0.75F);
  // The tape runs from the outer side of the left reel down to the heads, across, and up to the
  // outer side of the right one. It is painted first so that the reels cover its ends.
  hairline(painter, left_x - 0.9F * r, reel_y, cx - 34.0F, path_y, tape, 2.0F);
  hairline(painter, cx - 34.0F, path_y, cx + 34.0F, path_y, tape, 2.0F);
  hairline(painter, cx + 34.0F, path_y, right_x + 0.9F * r, reel_y, tape, 2.0F);

  // Painted from back to front: disc, wound tape, rim, three holes 120 degrees apart in the panel
  // colour, and the hub. Another order would hide the smaller parts.
  const auto reel = [&](float x, float wound, float angle) {
    painter.AddCircleFilled(shape_point(x, reel_y), r, widgets::packed(reel_colour(look.panel)), 48);
    painter.AddCircleFilled(shape_point(x, reel_y), wound * r, widgets::packed(widgets::times(accent, 0.28F)), 48);
    painter.AddCircle(shape_point(x, reel_y), r, widgets::packed(widgets::Rgba{46, 46, 46, 46}), 48, 1.5F);
    for (int k = 0; k < 3; ++k) {
      const float a = angle + static_cast<float>(k) * kTwoPi / 3.0F;
      painter.AddCircleFilled(shape_point(x + 0.42F * r * std::cos(a), reel_y + 0.42F * r * std::sin(a)), 0.17F * r,
                              widgets::packed(look.panel));
    }
    painter.AddCircleFilled(shape_point(x, reel_y), 0.16F * r, widgets::packed(widgets::Rgba{60, 60, 60, 60}));
  };
  reel(left_x, 0.86F, phi);
  // The right reel holds less tape and so turns 1.25 times as fast as the left.
  reel(right_x, 0.62F, 1.25F * phi);

  const float head_top = rect.bottom - 23.0F;
  const float head_bottom = rect.bottom - 13.0F;
  const auto quiet = widgets::packed(widgets::Rgba{40, 40, 40, 40});
  painter.AddRectFilled(shape_point(cx - 24.0F, head_top), shape_point(cx - 12.0F, head_bottom), quiet, 2.0F);
  painter.AddRectFilled(shape_point(cx + 12.0F, head_top), shape_point(cx + 24.0F, head_bottom), quiet, 2.0F);
  // The middle head shows the drive: its accent is scaled by 0.35 at 0 and by 1 at 100.
  painter.AddRectFilled(shape_point(cx - 6.0F, head_top), shape_point(cx + 6.0F, head_bottom),
                        widgets::packed(widgets::times(accent, drive * 0.65F / 100.0F + 0.35F)), 2.0F);
  if (const auto label = speed_label(speed); !label.empty()) {
    place_text(painter, widgets::Family::Monospace, 9.5F, rect.left + 12.0F, rect.bottom - 9.0F, TextPlace::LeftBottom,
               look.dim, label);
  }
}

void pitch_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                const widgets::Rect& rect, widgets::Rgba accent) {
  (void)core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  const auto scale = pitch_scale(rect);
  for (int v = -24; v <= 24; ++v) {
    // The remainder is zero for negative multiples too, so -24, -12, 0, 12 and 24 get a long tick
    // and a label.
    const bool major = v % 12 == 0;
    const float x = scale.x_of(static_cast<float>(v));
    hairline(painter, x, scale.yb - (major ? 12.0F : 5.0F), x, scale.yb, major ? kMarker : widgets::Rgba{26, 26, 26, 26});
    if (major) {
      place_text(painter, widgets::Family::Proportional, 8.5F, x, scale.yb + 3.0F, TextPlace::CentreTop, look.dim,
                 pitch_label(v));
    }
  }
  const float st = pitch_shift(param_value(*slot.insert, info, "semitones"), param_value(*slot.insert, info, "cents"));
  // Taking the minimum and maximum with zero keeps the left edge left for either sign: a shift of
  // -5 fills from -5 to 0.
  painter.AddRectFilled(shape_point(scale.x_of(std::min(st, 0.0F)), scale.yb - 3.0F), shape_point(scale.x_of(std::max(st, 0.0F)), scale.yb),
                        widgets::packed(widgets::times(accent, 0.7F)), 2.0F);
  painter.AddCircleFilled(shape_point(scale.x_of(st), scale.yb - 1.5F), 5.0F, widgets::packed(accent));
  place_text(painter, widgets::Family::Bold, 15.0F, rect.center_x(), rect.top + 20.0F, TextPlace::Centre, look.ink,
             pitch_text(st));
}

void low_cut_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                  const widgets::Rect& rect, widgets::Rgba accent) {
  (void)core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  const auto plot = low_cut_plot(rect);
  for (const float f : {1.0F, 2.0F, 5.0F, 10.0F, 20.0F, 50.0F, 100.0F}) {
    hairline(painter, plot.x_of(f), plot.yt, plot.x_of(f), plot.yb, kFaint);
    place_text(painter, widgets::Family::Monospace, 8.0F, plot.x_of(f), plot.yb + 2.0F, TextPlace::CentreTop, look.dim,
               fmt::format("{:.0f}", f));
  }
  // On the scale of 30 dB these shares are the lines for 12 and 24 dB.
  for (const float share : {0.4F, 0.8F}) {
    const float y = plot.y0 + share * (plot.yb - plot.y0);
    hairline(painter, plot.xl, y, plot.xr, y, kFaint);
  }
  painter.AddRectFilled(shape_point(plot.x_of(20.0F), plot.yt), shape_point(plot.xr, plot.yb), widgets::packed(widgets::Rgba{5, 5, 5, 5}));
  const float cutoff = param_value(*slot.insert, info, "cutoff");
  // The same floor as in low_cut_points. Without it a cutoff of zero would send x_of to minus
  // infinity; the readout still shows the unfloored cutoff.
  const float fc = std::max(cutoff, 0.1F);
  filled_line(painter, low_cut_points(cutoff, plot), plot.yb, accent);
  // The loss at the cutoff is 20 * log10(sqrt(2)) = 3.0103 dB, and divided by the 30 dB scale that
  // is 0.10034, so the dot sits on the curve. A change to the scale in y_of has to be repeated
  // here.
  const float y3 = plot.y0 + 0.10034333F * (plot.yb - plot.y0);
  hairline(painter, plot.x_of(fc), y3, plot.x_of(fc), plot.yb, widgets::times(accent, 0.55F));
  painter.AddCircleFilled(shape_point(plot.x_of(fc), y3), 4.5F, widgets::packed(accent));
  view_readout(painter, rect, low_cut_readout(cutoff));
}

void envelope_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                   const widgets::Rect& rect, widgets::Rgba accent) {
  (void)core;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto look = view_look();
  const auto corners = envelope_corners(
      param_value(*slot.insert, info, "amp_attack"), param_value(*slot.insert, info, "amp_decay"),
      param_value(*slot.insert, info, "amp_sustain"), param_value(*slot.insert, info, "amp_release"), rect);
  // The same insets as in envelope_corners, so that guides and fill end level with the curve.
  const float yt = rect.top + 14.0F;
  const float yb = rect.bottom - 14.0F;
  // The first and last corners lie on the plot's sides and need no guide.
  for (std::size_t i = 1; i <= 3; ++i) hairline(painter, corners[i][0], yt, corners[i][0], yb, kFaint);
  filled_line(painter, Points(corners.begin(), corners.end()), yb, accent);
  place_text(painter, widgets::Family::Bold, 8.5F, rect.left + 12.0F, rect.top + 8.0F, TextPlace::LeftTop, look.dim,
             i18n::tr("AMP"));
}

}  // namespace davud_ui::panels::plugins
