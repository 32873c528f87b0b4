#pragma once
// The Welcome screen's drawn pieces: its colours, the section caption, the
// Welcome button, the link card with its icon, and the header's wordmark.

#include <string_view>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

struct ImDrawList;

namespace davud_ui::welcome {

struct Colours {
  widgets::Rgba strong;
  widgets::Rgba muted;
  widgets::Rgba accent;
};
Colours colours_of(bool light);
// The colours of the theme in force.
Colours colours_now();

// Red, green and blue times k, rounded, at most 255; alpha 255.
widgets::Rgba brighter(widgets::Rgba c, float k);
// Red, green and blue times 0.7 (plus 0.5, truncated), alpha 179.
widgets::Rgba faint(widgets::Rgba c);

// Text with `spacing` points between its characters, top-left at (x, y).
void draw_spaced(ImDrawList& painter, widgets::Family family, float size, float spacing, float x, float y,
                 widgets::Rgba colour, std::string_view text);

// A section caption: the translated text in capitals, top-left at (x, y).
void caption(ImDrawList& painter, float x, float y, std::string_view english, const Colours& colours);

// One Welcome button over `rect`; true when it was clicked.
bool key(davud_kit::ui::Context& kit, ImDrawList& painter, const davud_kit::layout::Rect& rect,
         std::string_view english, bool primary, const Colours& colours);

// One link card (0 Feature Tour, 1 User Guide, 2 Support); the caller acts on a click.
davud_kit::ui::Response door(davud_kit::ui::Context& kit, ImDrawList& painter, const davud_kit::layout::Rect& rect,
                             int index, std::string_view title, std::string_view subtitle, const Colours& colours);

// The product wordmark at `size`, its left edge at x, centred on y.
void draw_wordmark(ImDrawList& painter, float x, float centre_y, float size);

}  // namespace davud_ui::welcome
