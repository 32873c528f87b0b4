#pragma once
// The EQ's picture: its magnitude response over 20 Hz to 20 kHz on a
// +-24 dB scale, with a round handle on each parametric band. A handle drag
// moves the band's frequency and gain, the wheel its Q, a double-click sets
// its gain to 0 and a right-click offers the band shapes. UI thread only.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "davud/dsp/params.h"
#include "davud/dsp/plugin_info.h"
#include "davud/ui/panels/processor_window/slot_ref.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/panels/processor_window/host.h"

namespace davud_ui::panels::plugins {

// 240 frequencies spaced logarithmically from 20 Hz to 20 kHz.
const std::array<float, 240>& eq_frequencies();

// The parameters one handle moves.
struct EqBand {
  std::string_view freq;
  std::string_view gain;
  std::string_view q;
};
// The handles of an EQ: five for "eq_7band" (its high- and low-pass filters
// get none), one for every other id.
std::span<const EqBand> eq_bands(std::string_view plugin_id);
// A band's shape parameter: its frequency id with "_freq" made "_type", "type" for "freq".
std::string shape_param(std::string_view freq_id);
// The shape as a whole number of at least 0; shapes above 2 have no gain.
int shape_index(float stored) noexcept;

// The plot of the view and its mapping between points and frequency and gain.
struct EqPlot {
  widgets::Rect plot;
  float x_of(float hz) const;
  float y_of(float db) const;  // clamped to +-24 dB
  // A dragged pointer: the frequency pinned to 20 Hz .. 20 kHz, then to the
  // parameter; the gain only to the parameter's range.
  float dragged_freq(float pointer_x, const davud_dsp::ParamInfo& param) const;
  float dragged_gain(float pointer_y, const davud_dsp::ParamInfo& param) const;
};
// Q after a vertical scroll of `d` points over the handle.
float wheeled_q(float q, float d, const davud_dsp::ParamInfo& param);

// The normalised picture of a band shape, x in 0..1, y in -1..1.
float shape_curve(int shape, float x);

// One row of the shape menu; its interaction.
widgets::Response shape_row(widgets::Kit& kit, int index, std::string_view label, bool selected, widgets::Rgba accent);

// Draws the view in `rect` (its panel already painted) and handles its handles.
void eq_view(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
             const widgets::Rect& rect, widgets::Rgba accent);

}  // namespace davud_ui::panels::plugins
