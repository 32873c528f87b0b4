// The editor's look-and-feel: its colour scheme, the font it gives each stock
// element, the typeface mapping, and what it draws for buttons, combo boxes,
// popup menus and tooltips (read back from rendered images).

#include "look.h"
#include "look_and_feel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace sulm_look_and_feel_test {

using tkv::ui::TKVLookAndFeel;

// Each test builds its own look and either asks it for colours, typefaces and fonts or lets it
// paint through this helper and samples the pixels. The image starts fully transparent, so a pixel
// that was never painted shows up in the alpha comparison. Its sides are raised to at least one
// pixel, but the callback paints with whatever size the test captured, so zero sizes still reach
// the look. Blended or anti-aliased pixels go through expect_near, flat ones are compared exactly.
juce::Image render(int w, int h, auto&& draw) {
  juce::Image image(juce::Image::ARGB, std::max(w, 1), std::max(h, 1), true);
  juce::Graphics g(image);
  draw(g);
  return image;
}

// Channels may differ by anti-aliasing and gradient rounding.
void expect_near(juce::Colour actual, juce::uint32 expected, int tolerance, const std::string& where) {
  // The channels come back as unsigned bytes and are promoted to int before the subtraction, so a
  // negative difference is real and std::abs sees it instead of a wrapped value.
  const juce::Colour e(expected);
  EXPECT_LE(std::abs(actual.getRed() - e.getRed()), tolerance) << where << " " << actual.toString();
  EXPECT_LE(std::abs(actual.getGreen() - e.getGreen()), tolerance) << where << " " << actual.toString();
  EXPECT_LE(std::abs(actual.getBlue() - e.getBlue()), tolerance) << where << " " << actual.toString();
  EXPECT_LE(std::abs(actual.getAlpha() - e.getAlpha()), tolerance) << where << " " << actual.toString();
}

TEST(SulmLookAndFeel, SchemeColours) {
  TKVLookAndFeel look;
  struct Entry {
    int id;
    juce::uint32 argb;
    const char* name;
  };
  // The match is exact, alpha included. The menu highlight is the same amber as the arrow but at
  // alpha 0x38, 56 of 255 or about 22 percent, so the menu background shows through it.
  for (const Entry& e : {Entry{juce::ComboBox::textColourId, 0xffe6dfcf, "combo text"},
                         Entry{juce::ComboBox::arrowColourId, 0xfff2a541, "combo arrow"},
                         Entry{juce::PopupMenu::backgroundColourId, 0xff15171a, "menu background"},
                         Entry{juce::PopupMenu::textColourId, 0xffe6dfcf, "menu text"},
                         Entry{juce::PopupMenu::highlightedBackgroundColourId, 0x38f2a541, "menu highlight"},
                         Entry{juce::PopupMenu::highlightedTextColourId, 0xffffffff, "menu highlighted text"},
                         Entry{juce::PopupMenu::headerTextColourId, 0xfff2a541, "menu header"},
                         Entry{juce::TextButton::textColourOffId, 0xffe6dfcf, "button text off"},
                         Entry{juce::TextButton::textColourOnId, 0xff1a1206, "button text on"},
                         Entry{juce::TextButton::buttonOnColourId, 0xfff2a541, "button on"},
                         Entry{juce::TooltipWindow::textColourId, 0xffe6dfcf, "tooltip text"},
                         Entry{juce::AlertWindow::backgroundColourId, 0xff17191c, "alert background"},
                         Entry{juce::AlertWindow::textColourId, 0xffe6dfcf, "alert text"},
                         Entry{juce::TextEditor::backgroundColourId, 0xff0e1012, "editor background"},
                         Entry{juce::TextEditor::textColourId, 0xffe6dfcf, "editor text"},
                         Entry{juce::TextEditor::outlineColourId, 0xff3a3f45, "editor outline"},
                         Entry{juce::TextEditor::focusedOutlineColourId, 0xfff2a541, "editor focus"}})
    EXPECT_EQ(look.findColour(e.id).getARGB(), e.argb) << e.name;
}

TEST(SulmLookAndFeel, BoldStylesMapToSemiBoldOthersToMedium) {
  TKVLookAndFeel look;
  // Faces are compared by pointer, so the font helpers and the look must hand out one shared
  // typeface object per weight. The height of 10 plays no part, because a typeface is independent
  // of size.
  const juce::Typeface::Ptr medium = tkv::ui::fonts::medium(10.0f).getTypefacePtr();
  const juce::Typeface::Ptr semi = tkv::ui::fonts::semiBold(10.0f).getTypefacePtr();
  const juce::Typeface::Ptr bold = tkv::ui::fonts::bold(10.0f).getTypefacePtr();
  // If two weights shared one object, the pointer checks below could pass with the wrong weight,
  // so the test stops here.
  ASSERT_NE(medium.get(), semi.get());
  ASSERT_NE(semi.get(), bold.get());
  struct Case {
    const char* style;
    bool semiBold;
  };
  // Only the separate word "bold", in either case, selects the heavier face. "SemiBold" must still
  // give medium, so a plain substring search that ignores case would fail this table.
  for (const Case& c : {Case{"Bold", true}, Case{"bold", true}, Case{"Bold Italic", true}, Case{"Regular", false},
                        Case{"Medium", false}, Case{"SemiBold", false}, Case{"Italic", false}}) {
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), c.style, 12.0f);
    const juce::Typeface::Ptr face = look.getTypefaceForFont(font);
    EXPECT_EQ(face.get(), c.semiBold ? semi.get() : medium.get()) << c.style;
  }
}

TEST(SulmLookAndFeel, ElementFonts) {
  TKVLookAndFeel look;
  const juce::Typeface::Ptr medium = tkv::ui::fonts::medium(10.0f).getTypefacePtr();
  const juce::Typeface::Ptr semi = tkv::ui::fonts::semiBold(10.0f).getTypefacePtr();
  juce::TextButton button("x");
  juce::ComboBox box;
  // The height passed in must not matter: a button of height 0 or 100 gets the same 12.5 font.
  for (int height : {0, 24, 100}) {
    const juce::Font f = look.getTextButtonFont(button, height);
    EXPECT_EQ(f.getTypefacePtr().get(), semi.get());
    EXPECT_FLOAT_EQ(f.getHeight(), 12.5f) << height;
    // JUCE takes extra kerning as a fraction of the font height, so 0.06 at 12.5 adds 0.75 pixels
    // per character.
    EXPECT_FLOAT_EQ(f.getExtraKerningFactor(), 0.06f);
  }
  const juce::Font menu = look.getPopupMenuFont();
  EXPECT_EQ(menu.getTypefacePtr().get(), medium.get());
  EXPECT_FLOAT_EQ(menu.getHeight(), 14.5f);
  EXPECT_FLOAT_EQ(menu.getExtraKerningFactor(), 0.0f);
  const juce::Font combo = look.getComboBoxFont(box);
  EXPECT_EQ(combo.getTypefacePtr().get(), semi.get());
  EXPECT_FLOAT_EQ(combo.getHeight(), 13.0f);
  EXPECT_FLOAT_EQ(combo.getExtraKerningFactor(), 0.03f);
}

TEST(SulmLookAndFeel, ComboTextPlacement) {
  TKVLookAndFeel look;
  struct Case {
    int w, h;
    juce::Rectangle<int> label;
  };
  // The label starts at (8, 1) and loses 26 in width and 2 in height: 200 x 30 gives 174 x 28. A
  // 26 x 2 box leaves exactly nothing, and a 0 x 0 box must also end at 0 x 0, not at negative
  // sizes.
  for (const Case& c : {Case{200, 30, {8, 1, 174, 28}}, Case{26, 2, {8, 1, 0, 0}}, Case{0, 0, {8, 1, 0, 0}}}) {
    juce::ComboBox box;
    box.setSize(c.w, c.h);
    juce::Label label;
    look.positionComboBoxText(box, label);
    EXPECT_EQ(label.getBounds(), c.label) << c.w << "x" << c.h;
    EXPECT_EQ(label.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_FLOAT_EQ(label.getFont().getHeight(), 13.0f);
    EXPECT_FLOAT_EQ(label.getFont().getExtraKerningFactor(), 0.03f);
  }
}

TEST(SulmLookAndFeel, ComboBoxDrawing) {
  TKVLookAndFeel look;
  juce::ComboBox box;
  const int w = 120, h = 24;
  box.setSize(w, h);
  // The four zeros are the button rectangle. The arrow is still expected 13 pixels from the right
  // edge, at x = 107, so its place cannot be derived from that rectangle.
  const juce::Image image = render(w, h, [&](juce::Graphics& g) { look.drawComboBox(g, w, h, false, 0, 0, 0, 0, box); });
  expect_near(image.getPixelAt(0, h / 2), 0xff353a40, 1, "left outline");
  expect_near(image.getPixelAt(w - 1, h / 2), 0xff353a40, 1, "right outline");
  expect_near(image.getPixelAt(w - 13, h / 2), 0xfff2a541, 1, "arrow");
  // Gradient from #22262B at the top to #181A1E at the bottom.
  expect_near(image.getPixelAt(w / 3, 2), 0xff22262b, 2, "near the top");
  // Sampling a little inside the edge costs some accuracy: blue falls by 13 over 24 rows, so about
  // 1.4 is lost in two and a half rows, which the tolerance of 2 absorbs.
  expect_near(image.getPixelAt(w / 3, h - 3), 0xff181a1e, 2, "near the bottom");
  // The fill changes only from top to bottom, so two pixels of one row, here x = 90 and x = 20,
  // must be identical unless something was drawn on one of them.
  EXPECT_EQ(image.getPixelAt(w - 30, h / 2).getARGB(), image.getPixelAt(20, h / 2).getARGB()) << "no arrow on the left";
}

TEST(SulmLookAndFeel, TextButtonBackground) {
  TKVLookAndFeel look;
  // The great height flattens the gradient. The lit button's red falls by 50 from top to bottom,
  // 0.125 per row here, so a sample two rows in is nearly the end colour. At 24 rows it would be
  // off by about 5 and miss the tolerance.
  const int w = 80, h = 400;
  juce::TextButton button("b");
  button.setSize(w, h);
  struct Case {
    bool on, highlighted;
    juce::uint32 top, bottom, outline;
    const char* name;
  };
  // On: the amber lightened towards white at the top and darkened at the bottom,
  // every channel truncated; the outline is the amber at two thirds.
  for (const Case& c : {Case{false, false, 0xff262a2f, 0xff1a1c20, 0xff363b41, "off"},
                        Case{true, false, 0xfff3b059, 0xffc18434, 0xffa16e2b, "on"},
                        Case{true, true, 0xfff3b059, 0xffc18434, 0xffa16e2b, "on, highlighted"}}) {
    // The toggle state is read from the button, while highlight and press are passed as arguments.
    // The red background passed below appears in no expected colour, so the look must ignore it.
    button.setToggleState(c.on, juce::dontSendNotification);
    const juce::Image image =
        render(w, h, [&](juce::Graphics& g) { look.drawButtonBackground(g, button, juce::Colours::red, c.highlighted, false); });
    // Both lit cases expect the same colours, so hovering must not change a button that is on.
    expect_near(image.getPixelAt(w / 2, 2), c.top, 2, std::string(c.name) + " top");
    expect_near(image.getPixelAt(w / 2, h - 3), c.bottom, 2, std::string(c.name) + " bottom");
    // For a lit button, red 0xf2 is 242, two thirds of it is 161.3, and truncation gives 161, or
    // 0xa1.
    expect_near(image.getPixelAt(0, h / 2), c.outline, 1, std::string(c.name) + " outline");
  }

  // Off and highlighted: amber at alpha 0x8C over the fill.
  button.setToggleState(false, juce::dontSendNotification);
  const juce::Image hover =
      render(w, h, [&](juce::Graphics& g) { look.drawButtonBackground(g, button, juce::Colours::red, true, false); });
  // At mid-height the fill's red is about 32, so the edge comes to 242 * 140/255 + 32 * 115/255,
  // about 147, just over the limit of 0x90 (144). Blue comes to about 53. The plain outline,
  // 0xff363b41, has more blue than red and fails both checks.
  const juce::Colour edge = hover.getPixelAt(0, h / 2);
  EXPECT_GT(edge.getRed(), 0x90) << edge.toString();
  EXPECT_GT(edge.getRed(), edge.getBlue() + 60) << edge.toString();

  // Pressed: black at alpha 0x33 over everything.
  const juce::Image up =
      render(w, h, [&](juce::Graphics& g) { look.drawButtonBackground(g, button, juce::Colours::red, false, false); });
  const juce::Image down =
      render(w, h, [&](juce::Graphics& g) { look.drawButtonBackground(g, button, juce::Colours::red, false, true); });
  const juce::Colour u = up.getPixelAt(w / 2, h / 2), d = down.getPixelAt(w / 2, h / 2);
  // 0x33 is 51, a fifth of 255, so each channel keeps 80 percent: 32 becomes about 25.6. Comparing
  // with the unpressed picture keeps the check independent of the fill colour.
  EXPECT_NEAR(d.getRed(), u.getRed() * (1.0 - 0x33 / 255.0), 1.5);
  EXPECT_NEAR(d.getBlue(), u.getBlue() * (1.0 - 0x33 / 255.0), 1.5);
}

TEST(SulmLookAndFeel, PopupMenuBackground) {
  TKVLookAndFeel look;
  const juce::Image image = render(50, 40, [&](juce::Graphics& g) { look.drawPopupMenuBackground(g, 50, 40); });
  for (auto [x, y] : {std::pair{0, 0}, std::pair{49, 20}, std::pair{25, 39}})
    EXPECT_EQ(image.getPixelAt(x, y).getARGB(), 0xff33383eu) << x << "," << y;
  // (1, 1) already shows the background while (0, 0) shows the border, so the border is one pixel
  // thick and its corner is square.
  EXPECT_EQ(image.getPixelAt(1, 1).getARGB(), 0xff15171au);
  EXPECT_EQ(image.getPixelAt(25, 20).getARGB(), 0xff15171au);
}

TEST(SulmLookAndFeel, TooltipTextStaysInsideItsMargins) {
  TKVLookAndFeel look;
  const int w = 160, h = 48;
  juce::String text;
  // Forty repeats make 960 characters, far more than 160 x 48 can hold, so the text presses
  // against every margin.
  for (int i = 0; i < 40; ++i) text << "Tooltip text that wraps ";
  const juce::Image image = render(w, h, [&](juce::Graphics& g) { look.drawTooltip(g, text, w, h); });
  const juce::Colour plain = juce::Colour(0xf0121417);
  auto expect_plain = [&](int x, int y) { expect_near(image.getPixelAt(x, y), plain.getARGB(), 1, std::to_string(x) + "," + std::to_string(y)); };
  // Column 0 and the last column belong to the outline and are left out, as are the five rows at
  // each end, which keeps the corners out of the check.
  for (int y = 5; y < h - 5; ++y) {
    for (int x = 1; x <= 6; ++x) expect_plain(x, y);
    for (int x = w - 6; x <= w - 2; ++x) expect_plain(x, y);
  }
  for (int x = 5; x < w - 5; ++x)
    for (int y : {1, 2, h - 3, h - 2}) expect_plain(x, y);
  // The text is there, in cream.
  int cream = 0;
  // The margin checks would also pass if no text were drawn. Background red is only 0x12, so a
  // pixel above 0xc0 must come from the text.
  for (int y = 4; y < h - 4; ++y)
    for (int x = 8; x < w - 8; ++x)
      if (image.getPixelAt(x, y).getRed() > 0xc0) ++cream;
  EXPECT_GT(cream, 20);
  // The outline: amber at half alpha over the background.
  const juce::Colour outline = plain.overlaidWith(tkv::ui::colours::accent.withAlpha(static_cast<juce::uint8>(0x80)));
  // Two translucent layers leave an alpha of about 0.97, and rounding in each blend adds up, hence
  // the wider tolerance.
  expect_near(image.getPixelAt(0, h / 2), outline.getARGB(), 3, "outline");
}

TEST(SulmLookAndFeel, ZeroSizedElementsDrawWithoutFault) {
  TKVLookAndFeel look;
  juce::ComboBox box;
  juce::TextButton button("b");
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 20}, std::pair{30, 0}}) {
    box.setSize(w, h);
    button.setSize(w, h);
    const juce::Image image = render(w, h, [&](juce::Graphics& g) {
      // The pressed and highlighted flags are set here so that those drawing paths meet empty
      // sizes too.
      look.drawComboBox(g, w, h, true, 0, 0, 0, 0, box);
      look.drawButtonBackground(g, button, juce::Colours::red, true, true);
      look.drawPopupMenuBackground(g, w, h);
      look.drawTooltip(g, "tip", w, h);
    });
    EXPECT_TRUE(image.isValid());
  }
}

}  // namespace sulm_look_and_feel_test
