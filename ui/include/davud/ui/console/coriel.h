#pragma once
// The Coriel console look, painted without pictures: the brushed panel
// behind every strip, the framed sections of the master strip with their
// capped knobs and lit push-buttons, and the LED meters. Push-buttons set
// their parameter as one step, knobs travel by the console knob law.

#include <array>
#include <string_view>
#include <vector>

#include "davud/model/ids.h"
#include "davud/ui/console/host.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::coriel {

inline constexpr widgets::Rgba kPanel{43, 45, 49, 255};
inline constexpr widgets::Rgba kLabel{226, 228, 230, 255};
inline constexpr widgets::Rgba kGreen{70, 240, 110, 255};
inline constexpr widgets::Rgba kAmber{255, 176, 40, 255};
inline constexpr widgets::Rgba kRed{255, 64, 48, 255};

// ---- plain arithmetic ----

// One brushed line of the panel: its height and colour.
struct BrushLine {
  float y = 0.0F;
  widgets::Rgba colour;
};
// The panel's brushed lines: a generator seeded by the left edge alone, so
// the pattern stands still from frame to frame and moves with the strip.
std::vector<BrushLine> brush_lines(float x0, float y0, float y1);

// How many of the eleven LEDs of a row are lit: gain reduction in dB, a
// channel level linear (0.000001 or less counts as -120 dB).
int reduction_leds_lit(float reduction_db);
int level_leds_lit(float level);
// The colour of LED i (0..10) of the reduction row or of a level row.
widgets::Rgba reduction_led(int i);
widgets::Rgba level_led(int i);

// A cap shown disabled: every channel, alpha too, times 0.62.
widgets::Rgba dimmed(widgets::Rgba cap);
// Whether a cap is light enough (red + green + blue of 481 or more) for a dark pointer.
bool dark_pointer(widgets::Rgba cap);
// An EQ band's name colour while the EQ is in: each of red, green and blue
// a third of the way to white, at least 70.
widgets::Rgba band_name(widgets::Rgba cap);
// The left edges of a row of three push-buttons in a section: 8 points in,
// 6 between.
std::array<float, 3> toggle_lefts(float x0, float width);

// ---- painting and controls ----

struct Toggle {
  std::string_view param;
  std::string_view label;
  widgets::Rgba led;
  std::string_view tooltip;
};

void panel(ImDrawList& painter, const widgets::Rect& rect);
widgets::Rect section(ImDrawList& painter, const widgets::Rect& rect, std::string_view title);
void knob(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, float x, float y, float radius,
          std::string_view param, std::string_view label, widgets::Rgba cap, bool enabled);
void toggle(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect,
            const Toggle& description);
void meters(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect, float reduction_db, float left,
            float right);

void equaliser(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect);
void dynamics(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect);
void filters(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect);
void output(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect);

}  // namespace davud_ui::coriel
