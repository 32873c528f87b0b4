/*
 * Colours menus, text editors and tooltips, paints the combo box, and makes one typeface serve the
 * text drawn through this look. The constructor stores the typeface and sets the colours once;
 * after that the toolkit calls the overrides whenever it lays out or paints a component that uses
 * this look.
 */
#include "skin.h"

namespace vek {

Skin::Skin(juce::Typeface::Ptr typeface) : typeface_(std::move(typeface)) {
  setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff151c20));
  setColour(juce::PopupMenu::textColourId, juce::Colour(0xffd7e1df));
  setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff234c70));
  setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff172027));
  setColour(juce::TextEditor::textColourId, juce::Colour(0xffe5ece7));
  setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff6baff1));
  setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xff10191e));
  setColour(juce::TooltipWindow::textColourId, juce::Colour(0xffe1e8e4));
}

Skin::~Skin() = default;

// The requested font is ignored, so its name and bold style have no effect here.
juce::Typeface::Ptr Skin::getTypefaceForFont(const juce::Font&) { return typeface_; }

void Skin::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&) {
  // No background or outline: the picture under the box shows; only a chevron.
  const int middle = height / 2;
  juce::Path chevron;
  chevron.startNewSubPath(static_cast<float>(width - 17), static_cast<float>(middle - 2));
  chevron.lineTo(static_cast<float>(width - 11), static_cast<float>(middle + 3));
  chevron.lineTo(static_cast<float>(width - 5), static_cast<float>(middle - 2));
  g.setColour(juce::Colour(0xff81add5));
  g.strokePath(chevron, juce::PathStrokeType(1.1f));
}

juce::Font Skin::getComboBoxFont(juce::ComboBox& box) {
  return juce::Font(typeface_).withHeight(0.64f * static_cast<float>(box.getHeight()));
}

// Label and font both follow the size of the box: 300 by 20 gives a label of 284 by 20 with text
// 12.8 high.
void Skin::positionComboBoxText(juce::ComboBox& box, juce::Label& label) {
  label.setBounds(8, 0, box.getWidth() - 16, box.getHeight());
  label.setJustificationType(juce::Justification::centred);
  label.setFont(getComboBoxFont(box));
}

}  // namespace vek
