#pragma once
// The SULM II editor's look-and-feel: draws the stock JUCE elements of the
// editor and its header bar (tooltips, combo boxes, popup menus, text buttons)
// in the palette, and maps default fonts to the embedded typefaces.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tkv::ui {

class TKVLookAndFeel : public juce::LookAndFeel_V4 {
 public:
  TKVLookAndFeel();

  juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

  void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                            bool highlighted, bool down) override;
  juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;

  void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
  juce::Font getPopupMenuFont() override;

  void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                    int buttonW, int buttonH, juce::ComboBox& box) override;
  juce::Font getComboBoxFont(juce::ComboBox& box) override;
  void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

  void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;
};

}  // namespace tkv::ui
