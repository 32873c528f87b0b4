/*
 * Colour arithmetic on 8-bit RGBA channels, plus a light or dark theme choice and a corner radius
 * limited to whole numbers from 0 to 255.
 */
#include "davud/ui/widgets/colours.h"

#include <algorithm>
#include <cmath>

#include "davud/ui/look/theme.h"

namespace davud_ui::widgets {

namespace {

// The negated test also sends NaN to 0, and both limits come before the cast because casting an
// out-of-range float is undefined.
std::uint8_t byte(float v) {
  if (!(v > 0.0F)) return 0;
  if (v >= 255.0F) return 255;
  return static_cast<std::uint8_t>(v);
}

std::uint8_t toward(std::uint8_t c, std::uint8_t d, float t) {
  // The cast truncates, so 0.5 is added to round: 0 to 255 at t 0.5 gives 128.
  return byte((1.0F - t) * static_cast<float>(c) + t * static_cast<float>(d) + 0.5F);
}

}  // namespace

Rgba mix(Rgba c, Rgba d, float t) {
  return {toward(c.r, d.r, t), toward(c.g, d.g, t), toward(c.b, d.b, t), toward(c.a, d.a, t)};
}

Rgba times(Rgba c, float k) {
  return {byte(static_cast<float>(c.r) * k + 0.5F), byte(static_cast<float>(c.g) * k + 0.5F),
          byte(static_cast<float>(c.b) * k + 0.5F), byte(static_cast<float>(c.a) * k + 0.5F)};
}

Rgba rgb_times(Rgba c, float k) {
  Rgba out = times(c, k);
  // Scaling touched alpha as well, so it is set back to opaque.
  out.a = 255;
  return out;
}

std::uint32_t packed(Rgba c) {
  return static_cast<std::uint32_t>(c.r) | (static_cast<std::uint32_t>(c.g) << 8) |
         (static_cast<std::uint32_t>(c.b) << 16) | (static_cast<std::uint32_t>(c.a) << 24);
}

Rgba themed(Rgba light, Rgba dark) { return theme::LIGHT_THEME ? light : dark; }

int corner(float radius) {
  if (!(radius > 0.0F)) return 0;
  return static_cast<int>(std::min(std::round(radius), 255.0F));
}

}  // namespace davud_ui::widgets
