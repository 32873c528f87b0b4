#pragma once
// The product wordmark, "DAVUD" in the bold brand face followed by "FREE" in
// the light one, laid out in two layers: layer 0 holds the letters, layer 1
// only the accent bar, placed exactly over the fourth letter.

#include <string>
#include <utility>
#include <vector>

#include "davud/ui/widgets/colours.h"

struct ImDrawList;
struct ImFont;

namespace davud_ui::brand {

// One laid-out glyph: its font, size, left-top corner relative to the
// galley's and colour (premultiplied).
struct PlacedGlyph {
  ImFont* font = nullptr;
  float size = 0.0F;
  float x = 0.0F;
  float y = 0.0F;
  widgets::Rgba colour;
  std::string text;  // one character, UTF-8
};
struct Galley {
  std::vector<PlacedGlyph> glyphs;
  float width = 0.0F;
  float height = 0.0F;
};

// The wordmark's colours in the current theme.
widgets::Rgba wordmark_ink();
widgets::Rgba wordmark_edition();
inline constexpr widgets::Rgba wordmark_accent{146, 92, 255, 255};

// One layer (0 or 1) of the wordmark at `size`, its colours at `opacity`.
Galley wordmark_galley(float size, float opacity, int layer);
// Paints both layers with their top-left corner at (x, y); answers the size
// of layer 0.
std::pair<float, float> wordmark_at(ImDrawList& painter, float x, float y, float size, float opacity);
// The same with layer 0 vertically centred on y.
std::pair<float, float> wordmark_left(ImDrawList& painter, float x, float y, float size, float opacity);
// Paints a laid-out galley at (x, y).
void paint_galley(ImDrawList& painter, const Galley& galley, float x, float y);

}  // namespace davud_ui::brand
