#pragma once
// The narrow level meter along the right edge of a track header: a clip
// light at its top and one bar (mono) or two (anything wider) below, with the
// held peak as a line. Where each segment lies is plain arithmetic.

#include <cstddef>
#include <optional>
#include <vector>

#include "davud/ui/edit_window/host.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/meters/meter_feed.h"
#include "davud/ui/widgets/colours.h"

namespace davud_model::track {
struct Track;
}
namespace davud_ui::edit_window::header {

// The meter position 0..1 of a linear level: none at -80 dB and below (or
// for a level that is not a number); -40 dB at 0.1, -20 dB at 0.3, 0 dB and
// above at 1.
std::optional<float> meter_position(float level) noexcept;

// One filled shape of the meter: a segment, a held-peak line or the clip light.
struct MeterShape {
  layout::Rect rect;
  widgets::Rgba colour;
  friend bool operator==(const MeterShape&, const MeterShape&) = default;
};

struct MeterPicture {
  layout::Rect strip;  // the background
  MeterShape light;    // the clip light, lit or out
  std::vector<MeterShape> bars;  // segments and hold lines, bar by bar
  // Shapes of no height along the strip's bottom (they fill no pixel), drawn
  // after the bars so that every reading draws as many shapes.
  std::size_t unlit = 0;
};

// The meter of a header rectangle for `bars` bars (1 or 2) and a reading
// (none: silent and not clipped), in the theme in force.
MeterPicture meter_picture(const layout::Rect& header, int bars, const MeterDisplay* reading);

// Draws the meter and puts out a lit clip light that is clicked.
void header_meter(const Host& host, const davud_model::track::Track& track, const layout::Rect& header);

}  // namespace davud_ui::edit_window::header
