/*
 * Supplies the editor's fonts, widget drawing and letter-spaced text. The font data is linked into
 * the binary and turned into typefaces on first use; the look-and-feel and the font helpers then
 * share those typefaces. Text drawing is split in two: tracked_line works out where a line starts,
 * and draw_tracked places the glyphs from there with the same character widths.
 */
#include "ui_kit.h"

namespace drae::ui {

namespace {

// Declares the start and end symbols that the linker creates for an embedded binary file, so the
// name must match the embedded file's name with its punctuation turned into underscores. Hidden
// visibility binds them inside this module, which matters when a host loads several plugins with
// equally named symbols.
#define DRAE_UI_RESOURCE(name)                                                          \
  extern "C" __attribute__((visibility("hidden"))) const char _binary_##name##_start[]; \
  extern "C" __attribute__((visibility("hidden"))) const char _binary_##name##_end[];
DRAE_UI_RESOURCE(Inter_Medium_otf)
DRAE_UI_RESOURCE(Inter_SemiBold_otf)
#undef DRAE_UI_RESOURCE

juce::Typeface::Ptr make(const char* start, const char* end) {
  // The end symbol points just past the last byte, so the difference is the size of the font data.
  return juce::Typeface::createSystemTypefaceFor(start, static_cast<std::size_t>(end - start));
}

}  // namespace

namespace fonts {

juce::Typeface::Ptr medium_typeface() {
  // A function-local static is initialised once, even when several threads make the first call.
  static const juce::Typeface::Ptr face =
      make(_binary_Inter_Medium_otf_start, _binary_Inter_Medium_otf_end);
  return face;
}

juce::Typeface::Ptr semi_bold_typeface() {
  static const juce::Typeface::Ptr face = make(_binary_Inter_SemiBold_otf_start,
                                                              _binary_Inter_SemiBold_otf_end);
  return face;
}

juce::Font medium(float height) { return juce::Font(medium_typeface()).withHeight(height); }
juce::Font semi_bold(float height) { return juce::Font(semi_bold_typeface()).withHeight(height); }

}  // namespace fonts

// These colours reach the stock widgets through their colour ids. The popup body and the tooltip
// box are painted with colours written in their own draw methods, so changing those means editing
// the methods.
Look::Look() {
  setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xFF1B1D21));
  setColour(juce::PopupMenu::textColourId, colours::text_light);
  setColour(juce::PopupMenu::headerTextColourId, colours::orange_light);
  setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xFF2E241D));
  setColour(juce::PopupMenu::highlightedTextColourId, colours::orange_light);
  setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xFF101113));
  setColour(juce::TextEditor::textColourId, colours::text_bright);
  setColour(juce::TextEditor::outlineColourId, juce::Colour(0xFF3A3D42));
  setColour(juce::TextEditor::focusedOutlineColourId, colours::orange);
  setColour(juce::TextButton::textColourOffId, colours::text_light);
  setColour(juce::TextButton::textColourOnId, colours::orange_light);
  setColour(juce::AlertWindow::backgroundColourId, juce::Colour(0xFF1B1D21));
  setColour(juce::AlertWindow::textColourId, colours::text_light);
  setColour(juce::TooltipWindow::textColourId, colours::text_light);
}

// Fonts that name no particular typeface carry the default sans-serif name and get the embedded
// medium face; explicitly chosen ones go through the base class.
juce::Typeface::Ptr Look::getTypefaceForFont(const juce::Font& font) {
  if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName()) return fonts::medium_typeface();
  return juce::LookAndFeel::getTypefaceForFont(font);
}

// Pressed wins over hovered for the fill, while the orange outline marks hovered or toggled on.
// The colour argument is ignored, so a button's own background colour has no effect.
void Look::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                bool down) {
  const float iw = std::max(static_cast<float>(button.getWidth()) - 1.0f, 0.0f);
  const float ih = std::max(static_cast<float>(button.getHeight()) - 1.0f, 0.0f);
  // The half-pixel inset centres the one-pixel outline on whole pixels, and a radius of half the
  // height gives round ends.
  const juce::Rectangle<float> inner(0.5f, 0.5f, iw, ih);
  g.setColour(down ? juce::Colour(0xFF2C241E) : highlighted ? juce::Colour(0xFF26282C) : juce::Colour(0xFF1E2024));
  g.fillRoundedRectangle(inner, ih / 2.0f);
  // The cast selects the byte overload of withAlpha, as a plain int would be ambiguous with the
  // float one; 0xCC is 80 percent.
  g.setColour(highlighted || button.getToggleState() ? colours::orange.withAlpha(static_cast<juce::uint8>(0xCC))
                                                     : juce::Colour(0xFF3A3D42));
  g.drawRoundedRectangle(inner, ih / 2.0f, 1.0f);
}

juce::Font Look::getTextButtonFont(juce::TextButton&, int) { return fonts::semi_bold(13.0f); }

void Look::drawPopupMenuBackground(juce::Graphics& g, int width, int height) {
  g.fillAll(juce::Colour(0xFF17191C));
  g.setColour(juce::Colour(0xFF2E3135));
  g.drawRect(0, 0, width, height, 1);
}

juce::Font Look::getPopupMenuFont() { return fonts::medium(15.0f); }

void Look::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) {
  g.fillAll(juce::Colour(0xF0151619));
  g.setColour(juce::Colour(0xFF3A3D42));
  g.drawRect(0, 0, width, height, 1);
  juce::AttributedString s;
  s.setJustification(juce::Justification::centredLeft);
  s.setWordWrap(juce::AttributedString::byWord);
  s.append(text, fonts::medium(14.0f), colours::text_light);
  juce::TextLayout layout;
  // Leaves 8 pixels on each side. The text wraps to this width inside a box whose size is passed
  // in, as Look does not override the tooltip bounds.
  const float w = static_cast<float>(width) - 16.0f;
  layout.createLayout(s, w);
  layout.draw(g, juce::Rectangle<float>(8.0f, 4.0f, w, static_cast<float>(height) - 8.0f));
}

// Adds up single characters, so kerning between pairs plays no part and the sum matches the pen
// steps in draw_tracked. Three characters 10 wide with tracking 2 total 36 and show 34;
// right-aligned at 100 they start at 66, centred at 83.
TrackedLine tracked_line(const juce::String& text, const juce::Font& font, float x, float tracking, int flags) {
  float total = 0.0f;
  for (auto p = text.getCharPointer(); !p.isEmpty();) {
    const juce::juce_wchar c = p.getAndAdvance();
    total += font.getStringWidthFloat(juce::String::charToString(c)) + tracking;
  }
  float start = x;
  // Centring is tested before right alignment, and any other flag leaves the line starting at x.
  if ((flags & juce::Justification::horizontallyCentred) != 0)
    start = x - (total - tracking) / 2.0f;
  else if ((flags & juce::Justification::right) != 0)
    start = x - (total - tracking);
  return {start, total};
}

// Draws in the graphics context's current colour, which the caller must set first.
void draw_tracked(juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y,
                  float tracking, int flags) {
  if (text.isEmpty()) return;
  float pen = tracked_line(text, font, x, tracking, flags).start_x;
  // Moves from the line's centre down to its baseline: an ascent of 10 and a descent of 3 put it 3
  // pixels below y.
  const float baseline = y + (font.getAscent() - font.getDescent()) / 2.0f - 0.5f;
  juce::GlyphArrangement glyphs;
  for (auto p = text.getCharPointer(); !p.isEmpty();) {
    const juce::String one = juce::String::charToString(p.getAndAdvance());
    // The huge width limit keeps a glyph from being cut short with an ellipsis.
    glyphs.addCurtailedLineOfText(font, one, pen, baseline, 1.0e6f, false);
    // This step has to stay equal to the one in tracked_line, or aligned text drifts from its
    // anchor.
    pen += font.getStringWidthFloat(one) + tracking;
  }
  glyphs.draw(g);
}

}  // namespace drae::ui
