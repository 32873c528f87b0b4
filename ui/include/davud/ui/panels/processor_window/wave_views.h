#pragma once
// The pictures that draw a waveform across the panel: two seconds of a
// modulation source (sweep), a test sine at the gain a processor applies
// against a unity reference (level, and polarity for the invert face), and
// three periods of a generator's wave or a stretch of its noise (tone).
// Pictures only. UI thread only.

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

struct SweepInputs {
  float rate = 0.0F;   // Hz
  float depth = 0.0F;  // %
  float mix = 0.0F;    // %
  int wave = 0;
};
// auto_pan reads its rate in beats per minute, its width and its waveform;
// every other processor the larger of its rate and depth pairs and its mix.
SweepInputs sweep_inputs(std::string_view plugin_id, const ParamLookup& value);
// The modulation wave at phase `p` (0..1); unknown waves are the sine.
float sweep_wave(int wave, float p);
// 321 points over two seconds on the inner plot (rates above 12 Hz drawn at 12).
Points sweep_points(const SweepInputs& in, const widgets::Rect& inner);
// How strongly the accent is drawn at `mix` %.
float sweep_strength(float mix);
std::string sweep_readout(const SweepInputs& in);

// The share of the half height a gain of `db` takes: 0 at -60 dB and less,
// 0.5 at 0 dB, 1 at +24 dB and more.
float level_amplitude(float db);
struct LevelInputs {
  bool scale = true;  // gain and trim show the scale and read their gain
  float gain = 0.0F;
  bool inverted = false;
};
LevelInputs level_inputs(bool scale, const ParamLookup& value);
// The scale label of a guide: "+12", "0", "-24".
std::string level_label(int db);
// 161 points of two sine periods of amplitude `b` from `xs` to `xe` about `centre`.
Points level_wave(float xs, float xe, float centre, float b);
std::string level_readout(const LevelInputs& in);

// The 361 values (-1..1) of three periods of generator wave `wave`; the noises
// come from a generator seeded afresh on every call.
std::array<float, 361> tone_values(int wave);
// The amplitude at `level` dB on a plot `h` points high.
float tone_amplitude(float level, float h);
std::string tone_readout(int wave, float freq, float level);

// Rounded and floored at 0, as the choice parameters store a wave.
int wave_index(float stored) noexcept;

void sweep_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                const widgets::Rect& rect, widgets::Rgba accent);
// `scale` false draws the invert face: unity gain, always flipped.
void level_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                const widgets::Rect& rect, widgets::Rgba accent, bool scale);
void tone_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
               const widgets::Rect& rect, widgets::Rgba accent);

}  // namespace davud_ui::panels::plugins
