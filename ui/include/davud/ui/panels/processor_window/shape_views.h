#pragma once
// The pictures of the single-purpose processors: a shaper's static curve on
// a +-1 square, a tape machine's reels (turning while the transport plays),
// a pitch shift on a +-24 semitone scale, a DC-removal high-pass response
// with its -3 dB point, and a synth's amplitude envelope. Pictures only.
// UI thread only.

#include <array>
#include <string>
#include <string_view>

#include "davud/dsp/plugin_info.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/panels/processor_window/param_writes.h"
#include "davud/ui/panels/processor_window/slot_ref.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::plugins {

// The output (-1..1) of shaper `plugin_id` for an input `e` in -1..1: lofi
// quantises by its bits, rectifier passes or folds the negative half, any
// other id saturates by its drive and bias.
float shaper_output(std::string_view plugin_id, const ParamLookup& value, float e);
// 161 points of the curve on the inner plot.
Points shaper_points(std::string_view plugin_id, const ParamLookup& value, const widgets::Rect& inner);

// "7.5 ips", "15 ips", "30 ips"; empty for any other index.
std::string_view speed_label(int speed);
// The reels turn while playing and not bypassed.
bool reels_turn(bool playing, bool bypassed) noexcept;
// The reels' angle base at input time `seconds`; 0.4 standing still.
float reel_angle(bool turning, int speed, double seconds) noexcept;
float reel_radius(const widgets::Rect& rect) noexcept;

// The shift in semitones and its text "-7.50 st".
float pitch_shift(float semitones, float cents) noexcept;
std::string pitch_text(float shift);
// The scale label of a multiple of 12: "-24", "+0", "+12".
std::string pitch_label(int v);
struct PitchScale {
  float xl = 0.0F;
  float span = 0.0F;
  float yb = 0.0F;
  float x_of(float v) const { return xl + (v + 24.0F) * span / 48.0F; }
};
PitchScale pitch_scale(const widgets::Rect& rect);

// Attenuation in dB (positive) of a first-order high-pass at `fc` for `f`.
float low_cut_attenuation(float f, float fc);
struct LowCutPlot {
  float xl = 0.0F;
  float xr = 0.0F;
  float yt = 0.0F;
  float yb = 0.0F;
  float y0 = 0.0F;  // the 0 dB line
  float x_of(float f) const;
  float y_of(float attenuation) const;  // 30 dB and more at the bottom
};
LowCutPlot low_cut_plot(const widgets::Rect& rect);
// 121 points from 0.5 Hz to 200 Hz with the cutoff at least 0.1 Hz.
Points low_cut_points(float cutoff, const LowCutPlot& plot);
std::string low_cut_readout(float cutoff);

// The envelope's five corners: start, attack peak, end of decay, end of
// sustain, end of release, on a time axis compressed by ln(ms / 40 + 1).
std::array<std::array<float, 2>, 5> envelope_corners(float attack_ms, float decay_ms, float sustain_percent,
                                                     float release_ms, const widgets::Rect& rect);

void shaper_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                 const widgets::Rect& rect, widgets::Rgba accent);
// Asks for the next frame while the reels turn.
void tape_view(AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info, const widgets::Rect& rect,
               widgets::Rgba accent);
void pitch_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                const widgets::Rect& rect, widgets::Rgba accent);
void low_cut_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                  const widgets::Rect& rect, widgets::Rgba accent);
void envelope_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                   const widgets::Rect& rect, widgets::Rgba accent);

}  // namespace davud_ui::panels::plugins
