/*
 * Supplies the colours, fonts and drawing code that JUCE asks for when it paints the editor's
 * standard widgets. The constructor fills the colour table used by JUCE's own drawing code, while
 * the overridden methods paint backgrounds and outlines with palette constants directly. Buttons,
 * combo boxes and tooltips share one shape, a rounded rectangle from inner() with a 1-pixel
 * outline.
 */
#include "look_and_feel.h"

#include "look.h"

#include <algorithm>

namespace tkv::ui {

namespace {

// Float channel results become bytes by truncation, as everywhere in the editor.
juce::uint8 channel(float value) { return static_cast<juce::uint8>(std::clamp(value, 0.0f, 255.0f)); }

// Applies f to red, green and blue on a 0 to 255 scale and keeps alpha. Results are clamped before
// they become bytes, so f may leave the range.
juce::Colour map_channels(juce::Colour c, auto&& f) {
  return juce::Colour(channel(f(static_cast<float>(c.getRed()))), channel(f(static_cast<float>(c.getGreen()))),
                      channel(f(static_cast<float>(c.getBlue()))), c.getAlpha());
}

// The component's bounds pulled in by half a pixel so 1-pixel outlines land on pixel centres.
juce::Rectangle<float> inner(float width, float height) {
  return {0.5f, 0.5f, std::max(width - 1.0f, 0.0f), std::max(height - 1.0f, 0.0f)};
}

}  // namespace

// Some ids set here have a twin in the methods below, which do not look them up: the combo arrow,
// the popup background, the lit button and the tooltip text. To recolour one of these, change the
// drawing method as well.
TKVLookAndFeel::TKVLookAndFeel() {
  setColour(juce::ComboBox::textColourId, colours::text);
  setColour(juce::ComboBox::arrowColourId, colours::accent);
  setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff15171a));
  setColour(juce::PopupMenu::textColourId, colours::text);
  setColour(juce::PopupMenu::highlightedBackgroundColourId, colours::accent.withAlpha(static_cast<juce::uint8>(0x38)));
  setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xffffffff));
  setColour(juce::PopupMenu::headerTextColourId, colours::accent);
  setColour(juce::TextButton::textColourOffId, colours::text);
  setColour(juce::TextButton::textColourOnId, juce::Colour(0xff1a1206));
  setColour(juce::TextButton::buttonOnColourId, colours::accent);
  setColour(juce::TooltipWindow::textColourId, colours::text);
  setColour(juce::AlertWindow::backgroundColourId, colours::panel);
  setColour(juce::AlertWindow::textColourId, colours::text);
  setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff0e1012));
  setColour(juce::TextEditor::textColourId, colours::text);
  setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff3a3f45));
  setColour(juce::TextEditor::focusedOutlineColourId, colours::accent);
}

juce::Typeface::Ptr TKVLookAndFeel::getTypefaceForFont(const juce::Font& font) {
  // Bold requests get SemiBold: the Bold face is kept for the few captions that ask for it by name.
  if (font.getTypefaceStyle().containsWholeWordIgnoreCase("Bold")) return fonts::semiBold(1.0f).getTypefacePtr();
  return fonts::medium(1.0f).getTypefacePtr();
}

void TKVLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down) {
  const auto w = static_cast<float>(button.getWidth());
  const auto h = static_cast<float>(button.getHeight());
  const juce::Rectangle<float> r = inner(w, h);
  const bool on = button.getToggleState();

  // A lit button runs from a lighter to a darker accent. For the accent's red of 242, the top is
  // 255 - 13 * 0.87 = 243 after truncation and the bottom is 242 * 0.8 = 193. The background
  // colour that JUCE passes in is not used.
  const juce::Colour top = on ? map_channels(colours::accent, [](float c) { return 255.0f - (255.0f - c) * 0.86956525f; })
                              : juce::Colour(0xff262a2f);
  const juce::Colour bottom =
      on ? map_channels(colours::accent, [](float c) { return c * 0.8f; }) : juce::Colour(0xff1a1c20);
  g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, h - 0.5f, false));
  g.fillRoundedRectangle(r, 4.0f);

  juce::Colour outline = juce::Colour(0xff363b41);
  // The lit state wins over hovering, so the accent hover outline appears only on buttons that are
  // off.
  if (on)
    outline = map_channels(colours::accent, [](float c) { return c * 0.6666667f; });
  else if (highlighted)
    outline = colours::accent.withAlpha(static_cast<juce::uint8>(0x8c));
  g.setColour(outline);
  g.drawRoundedRectangle(r, 4.0f, 1.0f);

  // Drawn last, so that pressing darkens the fill and the outline alike, in both the lit and the
  // unlit state.
  if (down) {
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x33)));
    g.fillRoundedRectangle(r, 4.0f);
  }
}

juce::Font TKVLookAndFeel::getTextButtonFont(juce::TextButton&, int) {
  return fonts::semiBold(12.5f).withExtraKerningFactor(0.06f);
}

void TKVLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height) {
  g.fillAll(juce::Colour(0xff15171a));
  g.setColour(juce::Colour(0xff33383e));
  g.drawRect(0, 0, width, height, 1);
}

juce::Font TKVLookAndFeel::getPopupMenuFont() { return fonts::medium(14.5f); }

void TKVLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  const juce::Rectangle<float> r = inner(w, h);

  g.setGradientFill(juce::ColourGradient(juce::Colour(0xff22262b), 0.0f, 0.0f, juce::Colour(0xff181a1e), 0.0f, h, false));
  g.fillRoundedRectangle(r, 4.0f);

  // Passing true also counts focus held by a child component, such as the box's text label.
  g.setColour(box.hasKeyboardFocus(true) ? colours::accent.withAlpha(static_cast<juce::uint8>(0x99))
                                         : juce::Colour(0xff353a40));
  g.drawRoundedRectangle(r, 4.0f, 1.0f);

  juce::Path arrow;
  // The arrow is placed from the right edge, from w - 16.5 to w - 9.5 with its tip at w - 13, and
  // centred on the height. The button rectangle JUCE offers is ignored, so positionComboBoxText()
  // has to leave this space free.
  arrow.addTriangle(w - 16.5f, h / 2.0f - 1.8f, w - 9.5f, h / 2.0f - 1.8f, w - 13.0f, h / 2.0f + 2.6f);
  g.setColour(colours::accent);
  g.fillPath(arrow);
}

juce::Font TKVLookAndFeel::getComboBoxFont(juce::ComboBox&) {
  return fonts::semiBold(13.0f).withExtraKerningFactor(0.03f);
}

void TKVLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label) {
  // The label starts at 8 and ends at width - 18, which is 1.5 pixels short of the arrow. In a box
  // 96 wide it covers 8 to 78 and the arrow begins at 79.5.
  label.setBounds(8, 1, box.getWidth() - 26, box.getHeight() - 2);
  // Label repaints only when the font or justification really changes.
  label.setFont(getComboBoxFont(box));
  label.setJustificationType(juce::Justification::centredLeft);
}

void TKVLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) {
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  g.setColour(juce::Colour(0xf0121417));
  g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
  g.setColour(colours::accent.withAlpha(static_cast<juce::uint8>(0x80)));
  g.drawRoundedRectangle(inner(w, h), 4.0f, 1.0f);
  g.setColour(colours::text);
  g.setFont(fonts::medium(13.0f));
  // The text sits 8 pixels in from the sides and 4 from the top and bottom, and may wrap to four
  // lines. A minimum scale of 0 tells JUCE to use its default limit for squeezing text. The
  // tooltip's size comes from the base class, since only the drawing is overridden here.
  g.drawFittedText(text,
                   juce::Rectangle<int>(8, 4, juce::roundToInt(std::max(w - 16.0f, 0.0f)),
                                        juce::roundToInt(std::max(h - 8.0f, 0.0f))),
                   juce::Justification::centredLeft, 4, 0.0f);
}

}  // namespace tkv::ui
