#pragma once
// The output meter box: a bar per main output channel with its held peak,
// a dB scale, the highest held peak as a number and the clip alarm. The
// bar positions follow the meters' own scale law (widgets::meter_position).

#include <optional>
#include <string>

#include "davud/kit/ui/kit.h"
#include "davud/ui/toolbar/strip.h"

namespace davud_ui {
struct MeterDisplay;
}

namespace davud_ui::toolbar {

// A linear level's place along the bar, 0..1; none when nothing is drawn
// (10^-6 or less, or -80 dB and below).
std::optional<float> level_position(float level);
// The bar colour at a position in a theme.
Rgba meter_colour(float t, bool light);
// The number shown: the larger held peak in dB with one decimal, or "-∞ dB".
std::string peak_text(float left_peak, float right_peak);
// The left and right ends of the bars in a box.
std::pair<float, float> bar_ends(const Rect& box);

// The box at `box` (elastic width by 64), showing the master meter `master`.
void meter_box(MeterDisplay& master, davud_kit::ui::Context& kit, const Rect& box);
// Its drawing: as many shapes whatever `master` reads.
void paint_output_meter(ImDrawList& painter, const Rect& box, const MeterDisplay& master);

}  // namespace davud_ui::toolbar
