#pragma once
// The waveform of a take while it is being recorded, drawn from the
// recorder's per-channel lists of (minimum, maximum) pairs, each pair
// covering a fixed number of session samples from the take's start. No
// clip gain or fade applies; only the view's waveform zoom.
//
// The caller holds the lock that guards the lists while drawing.

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/ui/waveform/columns.h"
#include "davud/ui/waveform/draw.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::waveform {

using LiveEntries = std::vector<std::pair<float, float>>;  // (minimum, maximum) per entry

// The columns of one channel lane: each column's window of one point (one
// device pixel when a point is smaller) gathers the entries it touches.
std::vector<std::optional<Column>> live_columns(const Grid& grid, double take_start, double samples_per_entry,
                                                std::span<const std::pair<float, float>> entries,
                                                float waveform_zoom);

// The take in `rect`, one lane per channel list.
void draw_live(const WaveView& view, double take_start, double samples_per_entry,
               const std::vector<LiveEntries>& channels, const Rect& rect, widgets::Rgba colour);

}  // namespace davud_ui::waveform
