/*
 * Lays out the wordmark one glyph at a time and paints it in two layers, the letters first and
 * then an accent bar over the fourth letter. wordmark_galley builds both layers from the same run
 * of sections, which is what makes them line up. paint_galley then leaves out the glyphs that
 * serve only as spacing.
 */
#include "davud/ui/brand/wordmark.h"

#include <imgui.h>

#include <cfloat>
#include <string_view>

#include "davud/ui/look/fonts.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::brand {

namespace {

// An atlas without the brand face still gets a wordmark, set in the widgets' bold face.
ImFont* face(std::string_view family) {
  ImFont* font = fonts::family_in_atlas(family);
  return font != nullptr ? font : widgets::font_of(widgets::Family::Bold);
}

// A run of text in one face and colour; `leading` is extra room before its first glyph.
struct Section {
  std::string_view text;
  ImFont* font;
  float leading;
  widgets::Rgba colour;
};

constexpr widgets::Rgba transparent{0, 0, 0, 0};
constexpr std::string_view accent_bar = "\xEE\x80\x80";  // U+E000, a crossbar in the brand face

}  // namespace

widgets::Rgba wordmark_ink() { return widgets::themed(widgets::opaque(24, 25, 28), widgets::opaque(228, 231, 238)); }
widgets::Rgba wordmark_edition() {
  return widgets::themed(widgets::opaque(68, 70, 76), widgets::opaque(138, 144, 158));
}

// Positions start at 0,0 and are moved into place by paint_galley. The galley is empty without an
// ImGui context or a positive size; written this way, the size test also catches NaN.
Galley wordmark_galley(float size, float opacity, int layer) {
  Galley galley;
  if (ImGui::GetCurrentContext() == nullptr || !(size > 0.0F)) return galley;
  ImFont* bold = face("brand-bold");
  ImFont* light = face("brand-light");
  const widgets::Rgba ink = widgets::times(wordmark_ink(), opacity);
  const widgets::Rgba accent = widgets::times(wordmark_accent, opacity);
  const widgets::Rgba edition = widgets::times(wordmark_edition(), opacity);
  const bool top = layer == 1;
  // Layer 1 keeps the first letters' places but not their ink, so that its
  // bar lands on the fourth letter.
  const Section sections[] = {
      {"DAV", bold, 0.0F, top ? transparent : ink},
      {top ? accent_bar : std::string_view("U"), bold, 0.0F, top ? accent : ink},
      {"D", bold, 0.0F, top ? transparent : ink},
      {"FREE", light, 0.3F * size, top ? transparent : edition},
  };
  // Follows each glyph. At size 20 that is 1 unit, and the last word gets 6 more in front of it.
  const float spacing = 0.05F * size;
  float x = 0.0F;
  float height = 0.0F;
  bool any = false;
  for (const Section& section : sections) {
    x += section.leading;
    std::string_view rest = section.text;
    while (!rest.empty()) {
      // One character, whole: an ASCII letter or the three bytes of the bar.
      const std::size_t length = static_cast<unsigned char>(rest.front()) < 0x80 ? 1 : 3;
      const std::string_view one = rest.substr(0, length);
      // The min keeps the step inside the view, since removing more than is left is undefined.
      rest.remove_prefix(std::min(length, rest.size()));
      const ImVec2 extent = section.font->CalcTextSizeA(size, FLT_MAX, 0.0F, one.data(), one.data() + one.size());
      galley.glyphs.push_back({section.font, size, x, 0.0F, section.colour, std::string(one)});
      x += extent.x + spacing;
      height = std::max(height, extent.y);
      any = true;
    }
  }
  // Takes off the spacing after the last glyph, so the width ends with the ink's own advance.
  galley.width = any ? x - spacing : 0.0F;
  galley.height = height;
  return galley;
}

void paint_galley(ImDrawList& painter, const Galley& galley, float x, float y) {
  for (const PlacedGlyph& glyph : galley.glyphs) {
    // Skips the placeholders of layer 1, and also ink that an opacity of zero has scaled away.
    if (glyph.colour.a == 0 && glyph.colour.r == 0 && glyph.colour.g == 0 && glyph.colour.b == 0) continue;
    // A face without the bar would draw its stand-in glyph instead.
    if (glyph.text == accent_bar && !glyph.font->IsGlyphInFont(0xE000)) continue;
    painter.AddText(glyph.font, glyph.size, ImVec2(x + glyph.x, y + glyph.y), widgets::packed(glyph.colour),
                    glyph.text.data(), glyph.text.data() + glyph.text.size());
  }
}

std::pair<float, float> wordmark_at(ImDrawList& painter, float x, float y, float size, float opacity) {
  const Galley letters = wordmark_galley(size, opacity, 0);
  if (!letters.glyphs.empty()) paint_galley(painter, letters, x, y);
  const Galley bar = wordmark_galley(size, opacity, 1);
  if (!bar.glyphs.empty()) paint_galley(painter, bar, x, y);
  // The size comes from the letters, not the bar layer, whose fourth glyph can have a different
  // advance.
  return {letters.width, letters.height};
}

std::pair<float, float> wordmark_left(ImDrawList& painter, float x, float y, float size, float opacity) {
  // Opacity does not affect the layout, so the height is measured at full opacity and then halved
  // to centre the text on y.
  const float h = wordmark_galley(size, 1.0F, 0).height;
  return wordmark_at(painter, x, y - h / 2.0F, size, opacity);
}

}  // namespace davud_ui::brand
