/*
 * Fits text and rectangles into given bounds by way of shared helpers.
 */
#include "davud/kit/docking/chrome.h"

#include "davud/kit/docking/render/limits.h"

namespace davud_kit::docking::chrome {

ui::Elided truncated(std::string_view text, float width, float font_size) {
  // Half a unit of slack keeps rounding in the measured width from eliding text that fits.
  if (ui::text_width(text, font_size) <= width + 0.5F) return {std::string(text), false};
  return ui::elide(text, width, font_size);
}

layout::Rect clamp(const layout::Rect& r, const layout::Rect& bounds) { return render::clamp_float(r, bounds); }

}  // namespace davud_kit::docking::chrome
