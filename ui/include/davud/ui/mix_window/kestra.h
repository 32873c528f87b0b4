#pragma once
// The Kestra console's panels: the channel controls every strip shows in its
// console section (narrow, or one row on a wide master), the master's output
// stage, and the body of the floating compressor window. Every control edits
// one parameter of the track's console channel.

#include <array>

#include "davud/model/ids.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::console {

// ---- geometry, as plain arithmetic ----

// The knob radius of the narrow form for an inner width: 5.5 up to 61.5
// points, 10 from 88.5 up, growing linearly between.
float narrow_knob_radius(float inner_width);
// How many of the six limiter lamps are lit for a gain reduction in dB
// (thresholds 0.3, 1, 2, 3, 5 and 8); none while the limiter is out.
int limiter_lamps_lit(float reduction_db, bool limit_on);
// The level that drives the compressor window's meter: the needle rests on
// 0 VU without reduction and moves one dB down for each dB of reduction.
float reduction_level(float reduction_db, bool comp_on);

// ---- panels ----

void channel_controls(const mix_window::Host& host, widgets::Kit& kit, davud_model::TrackId track,
                      const widgets::Rect& rect, bool narrow, bool hiss);
void channel_controls_wide(const mix_window::Host& host, widgets::Kit& kit, davud_model::TrackId track,
                           const widgets::Rect& rect);
// Draws nothing unless the track is the master.
void output_stage(const mix_window::Host& host, widgets::Kit& kit, davud_model::TrackId track,
                  const widgets::Rect& rect);

// The compressor window's body: a block of 372 x 208 points at the layout
// cursor. Clears `open` when its close button is clicked.
inline constexpr float kCompressorWidth = 372.0F;
inline constexpr float kCompressorHeight = 208.0F;
void comp_panels(const mix_window::Host& host, widgets::Kit& kit, davud_model::TrackId track, bool& open,
                 widgets::Rgba label);
// The open compressor windows of this frame, each in a floating window
// titled "Compressor of " and the track's name.
void compressor_windows(const mix_window::Host& host, widgets::Kit& kit);

}  // namespace davud_ui::console
