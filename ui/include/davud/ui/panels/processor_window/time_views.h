#pragma once
// The pictures that draw time from left to right: a reverb's decay (direct
// sound, pre-delay gap and exponential tail on a seconds axis), a delay's
// echoes (the dry impulse and repeats falling with the feedback) and a time
// shift (a burst and the same burst moved along a millisecond ruler).
// Pictures only. UI thread only.

#include <string>
#include <vector>

#include "davud/dsp/plugin_info.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/panels/processor_window/slot_ref.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::plugins {

// The decay view's time axis: pre-delay and span in seconds, grid step.
struct DecayAxis {
  float pre = 0.0F;
  float total = 0.0F;
  float step = 0.0F;
};
DecayAxis decay_axis(float pre_delay_ms, float decay_s);
// The grid times step, 2 step, ... below the span.
std::vector<float> decay_grid(const DecayAxis& axis);
// A grid time in its shortest form and " s": "0.25 s", "1 s".
std::string seconds_label(float t);
// 161 points of the tail on the inner plot `inner`.
Points decay_tail(const DecayAxis& axis, float decay_s, float mix, const widgets::Rect& inner);
std::string decay_readout(float pre_delay_ms, float decay_s);

// Repeats until the level falls below 2 %: 1 to 14.
int echo_repeats(float feedback);
struct EchoBar {
  float x = 0.0F;       // centre
  float top = 0.0F;     // the bar runs down to the baseline
  float weight = 0.0F;  // the repeat's level times the mix weight
};
std::vector<EchoBar> echo_bars(float time_ms, float feedback, float mix, const widgets::Rect& rect);
std::string echo_readout(float time_ms, float feedback);

// The shift in ms of a delay in ms plus one in samples at `rate` Hz (0 Hz counts as 1).
double shift_ms(double delay_ms, double delay_samples, double rate);
// The ruler's full scale: 1, 2, 5 ... 1000 ms, the first at least 1.2 times the shift, else 2000.
float full_scale(double ms);
// A ruler label for `v` ms on a scale of `full` ms.
std::string ruler_label(float v, float full);
struct OffsetGeometry {
  float gl = 0.0F;
  float gr = 0.0F;
  float x0 = 0.0F;   // ruler start
  float length = 0.0F;
  float burst_width = 0.0F;
  float yr = 0.0F;   // ruler baseline
  float yc = 0.0F;   // burst centre line
  float amplitude = 0.0F;
  // Where the moved burst starts: pinned to the ruler's ends.
  float delayed_x(double ms, float full) const;
};
OffsetGeometry offset_geometry(const widgets::Rect& rect);
// 73 points of three and a half decaying cycles starting at `xs`.
Points burst(const OffsetGeometry& geo, float xs);
std::string offset_readout(double ms, double rate);

void decay_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                const widgets::Rect& rect, widgets::Rgba accent);
void echo_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
               const widgets::Rect& rect, widgets::Rgba accent);
void offset_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                 const widgets::Rect& rect, widgets::Rgba accent);

}  // namespace davud_ui::panels::plugins
