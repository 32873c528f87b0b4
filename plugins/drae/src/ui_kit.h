#pragma once
// The DRAE editor's visual kit: the palette, the embedded Inter typefaces,
// the look-and-feel and letter-spaced text.

#include <juce_gui_basics/juce_gui_basics.h>

namespace drae::ui {

namespace colours {
inline const juce::Colour orange{0xFFFF6A24};
inline const juce::Colour orange_light{0xFFFF9646};
inline const juce::Colour text_light{0xFFD6D6D8};
inline const juce::Colour text_grey{0xFF808288};
inline const juce::Colour off_white{0xFFEEECE8};
inline const juce::Colour tick_grey{0xFF96989E};
inline const juce::Colour text_bright{0xFFE9EBEE};
}  // namespace colours

namespace fonts {
// One typeface per process, made on first use.
juce::Typeface::Ptr medium_typeface();
juce::Typeface::Ptr semi_bold_typeface();
juce::Font medium(float height);
juce::Font semi_bold(float height);
}  // namespace fonts

class Look : public juce::LookAndFeel_V4 {
 public:
  Look();

  juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
  void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& colour, bool highlighted,
                            bool down) override;
  juce::Font getTextButtonFont(juce::TextButton& button, int height) override;
  void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
  juce::Font getPopupMenuFont() override;
  void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;
};

// Where a tracked line starts and how far it advances (tracking after every
// character, the last one's included).
struct TrackedLine {
  float start_x;
  float total;
};
TrackedLine tracked_line(const juce::String& text, const juce::Font& font, float x, float tracking,
                         int justification_flags);

// One line with `tracking` extra pixels after every character; y is the
// line's vertical centre; centred and right-aligned lines are placed by their
// visible extent (the trailing tracking is left out).
void draw_tracked(juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y,
                  float tracking, int justification_flags);

}  // namespace drae::ui
