#pragma once
// The pictures of the processors that act on level: the dynamics view (the
// static input-to-output curve on a -60..0 dB square with the threshold and a
// gain-reduction meter) and the de-esser's band view (the listened band as a
// bell-shaped dip as deep as the range). Pictures only. UI thread only.

#include <optional>
#include <string>
#include <string_view>

#include "davud/dsp/plugin_info.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/panels/processor_window/param_writes.h"
#include "davud/ui/panels/processor_window/slot_ref.h"
#include "davud/ui/panels/processor_window/host.h"

namespace davud_ui::panels::plugins {

// The square of the dynamics view and its level mappings.
struct DynamicsPlot {
  float x0 = 0.0F;
  float x1 = 0.0F;
  float y0 = 0.0F;
  float y1 = 0.0F;
  float x_of(float input_db) const;   // not clamped
  float y_of(float output_db) const;  // clamped to -60..0
};
DynamicsPlot dynamics_plot(const widgets::Rect& rect);
// 121 points of processor `id`'s transfer curve from -60 to 0 dB input.
Points transfer_points(std::string_view id, const ParamLookup& value, const DynamicsPlot& plot);
// The share of the meter a reduction of `gr` dB fills (24 dB fills it); 0
// when too little to draw.
float reduction_fill(float gr) noexcept;
std::string threshold_readout(float threshold_db);
// "-12.0" for 12 dB of reduction; none at 0.05 dB and less.
std::optional<std::string> reduction_readout(float gr);
// The gain reduction the track's meter shows now; none without a meter.
std::optional<float> track_reduction(const Host& host, davud_model::TrackId track);

// 200 points of the de-esser's dip centred on `freq` (20 Hz at least), as
// deep as 0.75 of the plot at a range of 40 dB.
Points band_dip(float freq, float range, const widgets::Rect& rect);
std::string band_readout(float freq, float range);

void dynamics_view(const Host& host, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
                   const widgets::Rect& rect, widgets::Rgba accent);
void band_view(const AppCore& core, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
               const widgets::Rect& rect, widgets::Rgba accent);

}  // namespace davud_ui::panels::plugins
