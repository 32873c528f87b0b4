#pragma once
// The look of what the toolkit draws itself in the VEK editor: the preset box
// and its menu, the inline value editor and tooltips, all in the embedded
// typeface.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vek {

class Skin : public juce::LookAndFeel_V4 {
 public:
  explicit Skin(juce::Typeface::Ptr typeface);
  ~Skin() override;

  juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
  void drawComboBox(juce::Graphics& g, int width, int height, bool is_button_down, int button_x, int button_y,
                    int button_w, int button_h, juce::ComboBox& box) override;
  juce::Font getComboBoxFont(juce::ComboBox& box) override;
  void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

 private:
  juce::Typeface::Ptr typeface_;
};

}  // namespace vek
