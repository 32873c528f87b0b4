#pragma once
// The painted mixer fader (on the mixer fader law: -144 dB at the bottom,
// 0 dB at three quarters, +12 dB at the top) and the level meters with their
// clip light, gradient bar, hold line and scale.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::widgets {

// Where a fader's parts lie in its rectangle.
struct FaderGeometry {
  float cap_half = 0;  // half the cap's width, 10..13.5
  float cx = 0;        // the column's centre
  float top = 0;       // travel top (+12 dB)
  float bottom = 0;    // travel bottom (-144 dB)
  float length = 0;    // travel length
  // The height of a level (not finite counts as -144 dB).
  float y_of(float level_db) const;
};
FaderGeometry fader_geometry(const Rect& rect);
Rect fader_slot(const Rect& rect);
Rect fader_cap(const Rect& rect, float level_db);

// The travel fractions of the ten scale marks of a narrow fader.
inline constexpr float narrow_fader_ticks[10] = {1.0F,        0.875F,      0.75F,       0.6458334F,  0.5416667F,
                                                 0.4375F,     0.33333334F, 0.21606979F, 0.1847522F,  0.13796487F};

// A fader's new level after a drag of dy points this frame from `level_db`.
float fader_drag(float level_db, float dy, float length, bool fine);

std::optional<float> fader_tinted(Kit& kit, const Rect& rect, float level_db, Id id, std::string_view label,
                                  std::optional<Rgba> tint);
std::optional<float> fader(Kit& kit, const Rect& rect, float level_db, Id id, std::string_view label);

// The meters' own scale law: a level in dB to 0..1, none at or below -80 dB
// or when not finite.
std::optional<float> meter_position(float db);
// The meter gradient's colour at a scale position.
Rgba meter_gradient(float position);
// The bar of a meter at scale position t: up to five gradient quads.
Mesh meter_bar(const Rect& bar_area, float t);

bool meter(Kit& kit, const Rect& rect, float peak, float hold, bool clipped);
bool multi_meter(Kit& kit, const Rect& rect, std::span<const float> levels, std::span<const std::string> labels,
                 bool clipped);
// The rectangle of meter i of n in a multi meter.
Rect multi_meter_slot(const Rect& rect, std::size_t n, std::size_t i);
void meter_scale(ImDrawList& painter, const Rect& rect, float x);

}  // namespace davud_ui::widgets
