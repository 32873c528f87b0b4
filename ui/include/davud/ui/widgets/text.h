#pragma once
// Text of the widget kit: the proportional, "bold" and monospace families at
// a size, measured and drawn anchored at a point, upright or turned, and a
// font held for a scope.

#include <string>
#include <string_view>
#include <utility>

#include "davud/ui/widgets/colours.h"

struct ImDrawList;
struct ImFont;

namespace davud_ui::widgets {

enum class Family : std::uint8_t { Proportional, Bold, Monospace };
enum class Anchor : std::uint8_t { LeftTop, LeftCenter, Center };

ImFont* font_of(Family family);
std::pair<float, float> text_size(Family family, float size, std::string_view text);
// The size, from `size` down by half points to `least`, at which the text
// is no wider than `room` (`least` when even that is wider): a label of a
// fixed face that some languages' words would run out of.
float fitted_size(Family family, float size, std::string_view text, float room, float least);
// The text as it fits into `room`: itself when it does, else cut at its end
// before a whole character (a letter keeps the marks drawn over it, and no
// blank is left before the cut) and followed by "…". Only "…" when not even
// one character fits.
std::string fitted_text(Family family, float size, std::string_view text, float room);
// Draws the text with its anchor point at (x, y); returns its size.
std::pair<float, float> draw_text(ImDrawList& painter, Family family, float size, float x, float y, Anchor anchor,
                                  Rgba colour, std::string_view text);
// A font pushed for as long as the scope lives and popped once when it ends
// (a null font keeps the current face at the new size).
class FontScope {
 public:
  FontScope(ImFont* font, float size);
  ~FontScope();
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
};

// Draws the text turned by a quarter turn counter-clockwise (reading
// upwards) about its unturned top-left corner at (x, y).
void draw_text_upwards(ImDrawList& painter, Family family, float size, float x, float y, Rgba colour,
                       std::string_view text);

}  // namespace davud_ui::widgets
