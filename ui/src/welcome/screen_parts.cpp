/*
 * Paints the pieces the welcome screen is put together from: spaced captions, buttons, door cards
 * with their icons, and the wordmark. Positions are absolute, and the pieces keep no state of
 * their own about the screen. key() and door() first sense the pointer, then paint by what they
 * found, and last announce themselves under the same id. They report the click to the caller,
 * which decides what it means.
 */
#include "davud/ui/welcome/screen_parts.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "davud/ui/brand/wordmark.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/text_case.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::welcome {

namespace {

using widgets::Rgba;

ImVec2 part_point(float x, float y) { return ImVec2(x, y); }
Rgba part_grey(std::uint8_t v) { return {v, v, v, v}; }
Rgba token(theme::Colour c) { return {theme::red(c), theme::green(c), theme::blue(c), theme::alpha(c)}; }

void polyline(ImDrawList& p, std::initializer_list<ImVec2> points, ImU32 colour, float width, bool closed) {
  for (const ImVec2& point : points) p.PathLineTo(point);
  // PathStroke also empties the path, so the next outline starts afresh.
  p.PathStroke(colour, width, closed ? ImDrawFlags_Closed : ImDrawFlags_None);
}

// Draws around the centre x, y, about 26 wide. Index 0 gives a framed play mark, 1 an open book,
// and any other value the speech bubble.
void icon(ImDrawList& p, int index, float x, float y, Rgba ink, Rgba faint_ink) {
  const ImU32 c = widgets::packed(ink);
  switch (index) {
    case 0:
      p.AddRect(part_point(x - 13, y - 13), part_point(x + 13, y + 13), c, 6.0F, 1.6F);
      p.AddTriangleFilled(part_point(x - 5, y - 7), part_point(x + 8, y), part_point(x - 5, y + 7), c);
      break;
    case 1: {
      polyline(p, {part_point(x, y - 8), part_point(x - 13, y - 11), part_point(x - 13, y + 9), part_point(x, y + 12)}, c, 1.6F, true);
      polyline(p, {part_point(x, y - 8), part_point(x + 13, y - 11), part_point(x + 13, y + 9), part_point(x, y + 12)}, c, 1.6F, true);
      const ImU32 f = widgets::packed(faint_ink);
      // The side mirrors the lines of print: one pass runs from x - 3.5 to x - 10 on the left
      // page, the other from x + 3.5 to x + 10 on the right.
      for (const float side : {-1.0F, 1.0F}) {
        p.AddLine(part_point(x + side * 3.5F, y - 3.4F), part_point(x + side * 10.0F, y - 5.0F), f, 1.0F);
        p.AddLine(part_point(x + side * 3.5F, y + 1.6F), part_point(x + side * 10.0F, y), f, 1.0F);
        p.AddLine(part_point(x + side * 3.5F, y + 6.6F), part_point(x + side * 10.0F, y + 5.0F), f, 1.0F);
      }
      break;
    }
    default:
      p.AddRect(part_point(x - 13, y - 11), part_point(x + 13, y + 7), c, 7.0F, 1.6F);
      p.AddTriangleFilled(part_point(x - 6, y + 6.5F), part_point(x - 9, y + 13), part_point(x, y + 6.5F), c);
      for (const float dx : {-6.0F, 0.0F, 6.0F}) p.AddCircleFilled(part_point(x + dx, y - 2), 1.5F, c);
      break;
  }
}

}  // namespace

Colours colours_of(bool light) {
  // The screen's backdrop is the same near-black in both themes: the light
  // theme's dark inks would vanish on it, so the texts keep the dark
  // theme's inks and only the accent follows the theme.
  const theme::Tokens& dark = theme::Tokens::dark();
  const theme::Tokens& tokens = light ? theme::Tokens::light() : dark;
  return {token(dark[theme::Token::text]), token(dark[theme::Token::text_dim]), token(tokens.at(23))};
}

Colours colours_now() { return colours_of(theme::LIGHT_THEME); }

// With k = 1.12 a channel of 200 becomes 224, and 240 stops at 255 instead of wrapping round. The
// result is opaque whatever alpha came in.
widgets::Rgba brighter(widgets::Rgba c, float k) {
  auto up = [k](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::min(255.0F, std::round(static_cast<float>(v) * k)));
  };
  return {up(c.r), up(c.g), up(c.b), 255};
}

// The channels shrink together with the alpha: 228 becomes 160, and 179 is 0.7 of 255. The alpha
// of c is not read, so the result suits opaque inks.
widgets::Rgba faint(widgets::Rgba c) {
  auto down = [](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * 0.7F + 0.5F, 0.0F, 255.0F));
  };
  return {down(c.r), down(c.g), down(c.b), 179};
}

// ImGui has no letter spacing, so the characters are drawn one at a time and the pen is moved by
// hand.
void draw_spaced(ImDrawList& painter, widgets::Family family, float size, float spacing, float x, float y,
                 widgets::Rgba colour, std::string_view text) {
  ImFont* font = widgets::font_of(family);
  if (font == nullptr) return;
  const ImU32 ink = widgets::packed(colour);
  float pen = x;
  for (std::size_t i = 0; i < text.size();) {
    // The first byte of a UTF-8 character tells its length: the apostrophe in the header's line
    // starts with 0xE2 and takes three bytes. Splitting it would draw wrong glyphs.
    std::size_t n = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    // Text cut in the middle of a character must not be read past its end.
    n = std::min(n, text.size() - i);
    const char* begin = text.data() + i;
    painter.AddText(font, size, ImVec2(pen, y), ink, begin, begin + n);
    // FLT_MAX means no width limit; the advance is the character's own width plus the spacing.
    pen += font->CalcTextSizeA(size, FLT_MAX, 0.0F, begin, begin + n).x + spacing;
    i += n;
  }
}

void caption(ImDrawList& painter, float x, float y, std::string_view english, const Colours& colours) {
  // Every letter of every language in capitals, not only a to z.
  static const text_case::UpperCase capitals;
  // Translated first and put in capitals afterwards, so the lookup gets the English text as it was
  // written.
  draw_spaced(painter, widgets::Family::Bold, 10.5F, 1.4F, x, y, colours.muted, capitals(i18n::tr(english)));
}

bool key(davud_kit::ui::Context& kit, ImDrawList& painter, const davud_kit::layout::Rect& rect,
         std::string_view english, bool primary, const Colours& colours) {
  // The position is part of the id, so two buttons with the same label stay apart. The English
  // label is used, which keeps the id the same in all languages.
  const auto id = davud_kit::ui::derive(widgets::region_id(), "welcome_key", english,
                                        static_cast<int>(rect.left), static_cast<int>(rect.top));
  const auto response = widgets::sense(kit, rect, id, widgets::Sense::clicks());
  const ImVec2 a = part_point(rect.left, rect.top);
  const ImVec2 b = part_point(rect.right, rect.bottom);
  if (primary) {
    // The main button signals the hover by a brighter accent, the others by a stronger veil.
    painter.AddRectFilled(a, b, widgets::packed(response.hovered ? brighter(colours.accent, 1.12F) : colours.accent), 6.0F);
  } else {
    painter.AddRectFilled(a, b, widgets::packed(response.hovered ? part_grey(28) : part_grey(14)), 6.0F);
    painter.AddRect(a, b, widgets::packed(part_grey(26)), 6.0F, 1.0F);
  }
  widgets::draw_text(painter, widgets::Family::Bold, 12.0F, rect.center_x(), rect.center_y(), widgets::Anchor::Center,
                     primary ? widgets::white : colours.strong, i18n::tr(english));
  if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Announced by the English label, though the drawn text is translated.
  widgets::announce(kit, id, davud_kit::ui::Role::Button, english, rect);
  return response.clicked;
}

davud_kit::ui::Response door(davud_kit::ui::Context& kit, ImDrawList& painter, const davud_kit::layout::Rect& rect,
                             int index, std::string_view title, std::string_view subtitle, const Colours& colours) {
  // The id rests on the title alone, so doors in one region need different titles.
  const auto id = davud_kit::ui::derive(widgets::region_id(), "welcome_door", title);
  const auto response = widgets::sense(kit, rect, id, widgets::Sense::clicks());
  const bool hot = response.hovered;
  const ImVec2 a = part_point(rect.left, rect.top);
  const ImVec2 b = part_point(rect.right, rect.bottom);
  painter.AddRectFilled(a, b, widgets::packed(hot ? part_grey(20) : part_grey(11)), 12.0F);
  painter.AddRect(a, b, widgets::packed(hot ? widgets::times(colours.accent, 0.9F) : part_grey(20)), 12.0F, 1.0F);
  // Centres the 44-high tile: a door 84 high leaves 20 above and below. The icon's centre, 22
  // further down, then falls on the middle of the door.
  const float tile_top = rect.top + (rect.height() - 44.0F) / 2.0F;
  painter.AddRectFilled(part_point(rect.left + 16.0F, tile_top), part_point(rect.left + 60.0F, tile_top + 44.0F),
                        widgets::packed(widgets::Rgba{0, 0, 0, 90}), 10.0F);
  const widgets::Rgba ink = hot ? colours.strong : colours.muted;
  // The second ink is a weaker form of the first, so the book's lines follow the hover too.
  icon(painter, index, rect.left + 38.0F, tile_top + 22.0F, ink, faint(ink));
  const float cy = rect.center_y();
  widgets::draw_text(painter, widgets::Family::Bold, 14.5F, rect.left + 76.0F, cy - 9.0F, widgets::Anchor::LeftCenter,
                     colours.strong, i18n::tr(title));
  widgets::draw_text(painter, widgets::Family::Proportional, 11.5F, rect.left + 76.0F, cy + 11.0F,
                     widgets::Anchor::LeftCenter, colours.muted, i18n::tr(subtitle));
  const ImU32 chevron = widgets::packed(hot ? colours.strong : faint(colours.muted));
  painter.AddLine(part_point(rect.right - 25.0F, cy - 5.0F), part_point(rect.right - 19.0F, cy), chevron, 1.6F);
  painter.AddLine(part_point(rect.right - 19.0F, cy), part_point(rect.right - 25.0F, cy + 5.0F), chevron, 1.6F);
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  widgets::announce(kit, id, davud_kit::ui::Role::Button, title, rect);
  // The whole response goes back, where key() returns just the click.
  return response;
}

void draw_wordmark(ImDrawList& painter, float x, float centre_y, float size) {
  // The backdrop is near-black in both themes, so the letters keep the dark
  // theme's inks, as the screen's other texts do.
  brand::Galley letters = brand::wordmark_galley(size, 1.0F, 0);
  const widgets::Rgba ink = brand::wordmark_ink();
  const widgets::Rgba edition = brand::wordmark_edition();
  // The glyphs belong to a local galley, so recolouring them stays within this call. Glyphs in
  // neither of the two inks keep their colour.
  for (brand::PlacedGlyph& glyph : letters.glyphs) {
    if (glyph.colour == ink) glyph.colour = widgets::opaque(228, 231, 238);
    else if (glyph.colour == edition) glyph.colour = widgets::opaque(138, 144, 158);
  }
  // Measured from the first galley and used for both, so that the second lies exactly over it. The
  // second is painted last and in its own colours.
  const float top = centre_y - letters.height / 2.0F;
  brand::paint_galley(painter, letters, x, top);
  brand::paint_galley(painter, brand::wordmark_galley(size, 1.0F, 1), x, top);
}

}  // namespace davud_ui::welcome
