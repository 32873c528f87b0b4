// The editor's kit: typefaces, the pill buttons, the palette in the look, and
// letter-spaced text placed by its visible extent.

#include "ui_kit.h"

#include <gtest/gtest.h>

namespace ui_kit_test_detail {

// Draws only the button's background, not its text, into a cleared 80 x 30 image, so pixels the
// look leaves alone keep alpha 0. Red is passed as the background colour, and the greys expected
// below hold only if the look ignores it.
juce::Image render_button(bool toggled, bool highlighted) {
  drae::ui::Look look;
  juce::TextButton button("AUTO");
  button.setBounds(0, 0, 80, 30);
  button.setToggleState(toggled, juce::dontSendNotification);
  juce::Image image(juce::Image::ARGB, 80, 30, true);
  juce::Graphics g(image);
  look.drawButtonBackground(g, button, juce::Colours::red, highlighted, false);
  return image;
}

}  // namespace ui_kit_test_detail
using namespace ui_kit_test_detail;

TEST(DraeUiKit, TypefacesAreTheEmbeddedInter) {
  ASSERT_NE(drae::ui::fonts::medium_typeface(), nullptr);
  ASSERT_NE(drae::ui::fonts::semi_bold_typeface(), nullptr);
  EXPECT_EQ(drae::ui::fonts::medium_typeface()->getName(), "Inter");
  // Compares pointers, so two typefaces with equal contents would not pass.
  EXPECT_EQ(drae::ui::fonts::medium_typeface(), drae::ui::fonts::medium_typeface()) << "made once";
  // Differing styles show that the two weights are not one face returned twice.
  EXPECT_NE(drae::ui::fonts::medium_typeface()->getStyle(), drae::ui::fonts::semi_bold_typeface()->getStyle());
  drae::ui::Look look;
  // A font without a name gets Inter Medium, bold or not.
  EXPECT_EQ(look.getTypefaceForFont(juce::Font(14.0f, juce::Font::bold)), drae::ui::fonts::medium_typeface());
  EXPECT_EQ(look.findColour(juce::PopupMenu::headerTextColourId), drae::ui::colours::orange_light);
  EXPECT_EQ(look.findColour(juce::TextEditor::focusedOutlineColourId), drae::ui::colours::orange);
  juce::TextButton button;
  EXPECT_FLOAT_EQ(look.getTextButtonFont(button, 30).getHeight(), 13.0f);
}

TEST(DraeUiKit, ButtonsArePillsWithAnOrangeOutlineWhenOnOrHovered) {
  struct Case {
    bool toggled, highlighted;
    bool orange;
  };
  // Toggling and hovering are each tried alone, so either one has to bring the orange outline by
  // itself.
  for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    const juce::Image image = render_button(c.toggled, c.highlighted);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "the corner lies outside the pill";
    const juce::Colour edge = image.getPixelAt(40, 0);  // the outline's top edge
    // Thresholds instead of an exact colour leave room for an edge pixel blended by antialiasing.
    const bool orange = edge.getRed() > 150 && edge.getGreen() < 120;
    EXPECT_EQ(orange, c.orange) << c.toggled << c.highlighted << " " << edge.toDisplayString(true);
    const juce::Colour fill = image.getPixelAt(40, 15);
    // The fill follows hovering only: the toggled button that is not hovered still expects the
    // darker grey.
    EXPECT_EQ(fill, c.highlighted ? juce::Colour(0xFF26282C) : juce::Colour(0xFF1E2024));
  }
}

TEST(DraeUiKit, TrackedTextIsPlacedByItsVisibleExtent) {
  const juce::Font font = drae::ui::fonts::semi_bold(12.0f);
  const juce::String text = "AUTO EQ";
  float plain = 0.0f;
  // Adds the width of each character on its own, so kerning between pairs does not enter the sum.
  for (auto p = text.getCharPointer(); !p.isEmpty();) plain += font.getStringWidthFloat(juce::String::charToString(p.getAndAdvance()));
  struct Case {
    int flags;
    float expected_start;
  };
  // The gap after the last character is not visible and must not shift the text. If plain were 54,
  // visible would be 60 and the starts 40 for right, 70 for centred and 100 for left.
  const float visible = plain + 6.0f;  // seven characters, six gaps of 1 pixel
  for (const Case& c : {Case{juce::Justification::right, 100.0f - visible},
                        Case{juce::Justification::horizontallyCentred, 100.0f - visible / 2.0f},
                        Case{juce::Justification::left, 100.0f}}) {
    const auto line = drae::ui::tracked_line(text, font, 100.0f, 1.0f, c.flags);
    EXPECT_NEAR(line.start_x, c.expected_start, 1e-3) << c.flags;
    // The total counts a gap after all seven characters, the last included, so it is one pixel
    // more than the visible extent.
    EXPECT_NEAR(line.total, plain + 7.0f, 1e-3);
  }
  // Empty text draws nothing.
  juce::Image image(juce::Image::ARGB, 50, 20, true);
  {
    // The inner scope ends the graphics context before the pixels are read.
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    drae::ui::draw_tracked(g, "", font, 0.0f, 10.0f, 1.0f, juce::Justification::left);
  }
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0);
  // Drawn text lands where the layout says.
  juce::Image drawn(juce::Image::ARGB, 200, 30, true);
  {
    juce::Graphics g(drawn);
    g.setColour(juce::Colours::white);
    drae::ui::draw_tracked(g, text, font, 150.0f, 15.0f, 1.0f, juce::Justification::right);
  }
  // Starting values outside the image make the test fail if nothing is drawn, since -1 is not
  // above 140.
  int rightmost = -1, leftmost = 1000;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 200; ++x)
      if (drawn.getPixelAt(x, y).getAlpha() > 40) {
        rightmost = std::max(rightmost, x);
        leftmost = std::min(leftmost, x);
      }
  // Right-aligned at 150, the ink must end in the ten pixels up to the anchor; a counted trailing
  // gap alone would still fit these bounds, which is why the start is checked exactly above.
  EXPECT_LE(rightmost, 150);
  EXPECT_GT(rightmost, 140);
  // The cast drops the fraction and one more pixel is allowed for antialiasing on the left.
  EXPECT_GE(leftmost, static_cast<int>(150.0f - visible) - 1);
}
