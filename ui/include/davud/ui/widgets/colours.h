#pragma once
// Colour arithmetic of the widget kit on the toolkit's stored bytes
// (premultiplied R, G, B, A): mixing toward another colour, scaling, and the
// choice between a light-theme and a dark-theme value.

#include <cstdint>

#include "davud/kit/ui/visuals.h"

namespace davud_ui::widgets {

using Rgba = davud_kit::ui::Color;

constexpr Rgba opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
inline constexpr Rgba white{255, 255, 255, 255};
inline constexpr Rgba black{0, 0, 0, 255};
// White at `alpha`: every stored byte `alpha`.
constexpr Rgba white_at(std::uint8_t alpha) { return {alpha, alpha, alpha, alpha}; }

// Each stored byte moved a fraction t toward d: (1 - t) c + t d + 0.5,
// truncated, within 0..255.
Rgba mix(Rgba c, Rgba d, float t);
// Each stored byte (alpha too) times k, plus 0.5, truncated, within 0..255.
Rgba times(Rgba c, float k);
// R, G and B times k (plus 0.5, truncated), alpha 255.
Rgba rgb_times(Rgba c, float k);
// The toolkit's packed form (red in the low byte).
std::uint32_t packed(Rgba c);
// The light value while the light theme is in force, else the dark one.
Rgba themed(Rgba light, Rgba dark);
// A corner radius as the toolkit keeps it: rounded half away from zero,
// within 0..255.
int corner(float radius);

}  // namespace davud_ui::widgets
