// The screen and the readouts: their texts, the status line's precedence, the
// axis mapping, and what a screen draws before and after the first analysis.

#include "screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace screen_test_detail {

// Paints straight into a transparent image, without a window. Pixels the component doesn't touch
// keep alpha 0, which the tests rely on. The bounds must be set beforehand, as the image takes its
// size from them.
juce::Image render(juce::Component& component) {
  juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
  juce::Graphics g(image);
  component.paint(g);
  return image;
}

// Grey and off-white have nearly equal red and blue, so they fail the margin of 40. The alpha test
// keeps untouched pixels out.
bool is_orange(juce::Colour c) { return c.getAlpha() > 0 && c.getRed() > c.getBlue() + 40; }

}  // namespace screen_test_detail
using namespace screen_test_detail;

TEST(DraeReadouts, Texts) {
  struct NoiseCase {
    float db;
    const char* text;
  };
  // The floor is judged before rounding: -119.0 gives "--" while -118.6 is still shown, as -119
  // dB. Halves go to the even number, so -72.5 becomes -72 but -73.5 becomes -74.
  for (const auto& c : {NoiseCase{-120.0f, "--"}, NoiseCase{-119.0f, "--"}, NoiseCase{-118.6f, "-119 dB"},
                        NoiseCase{-72.5f, "-72 dB"}, NoiseCase{-73.5f, "-74 dB"}, NoiseCase{-40.2f, "-40 dB"}})
    EXPECT_EQ(drae::ui::noise_text(c.db), c.text) << c.db;
  struct ReductionCase {
    float db;
    const char* text;
  };
  // The reduction comes in as a positive number and is shown with a minus. Up to 0.05 it counts as
  // none, which avoids a text such as "-0.0 dB".
  for (const auto& c : {ReductionCase{0.0f, "0.0 dB"}, ReductionCase{0.05f, "0.0 dB"}, ReductionCase{0.06f, "-0.1 dB"},
                        ReductionCase{3.24f, "-3.2 dB"}, ReductionCase{12.0f, "-12.0 dB"}})
    EXPECT_EQ(drae::ui::reduction_text(c.db), c.text) << c.db;
  EXPECT_EQ(drae::ui::hum_text(0), "NONE");
  EXPECT_EQ(drae::ui::hum_text(50), "50 Hz");
  EXPECT_EQ(drae::ui::hum_text(60), "60 Hz");
}

TEST(DraeScreen, StatusLinePrecedence) {
  // The middle dot is built from its code point, so the expected text doesn't depend on the
  // encoding of the source file.
  const juce::String dot = juce::String("  ") + juce::String::charToString(0x00B7) + "  ";
  struct Case {
    bool listen, bypassed, analysed, locked;
    juce::String text;
    bool highlighted;
  };
  // The first row sets every flag and listen wins. Bypass comes next, whether or not an analysis
  // exists. A missing analysis then hides the lock, and only the last two rows tell locked from
  // learning.
  const std::vector<Case> cases{
      {true, true, true, true, "LISTEN" + dot + "REMOVED NOISE", true},
      {false, true, true, false, "BYPASSED", false},
      {false, true, false, false, "BYPASSED", false},
      {false, false, false, true, "AUTO EQ" + dot + "LISTENING...", false},
      {false, false, true, true, "AUTO EQ" + dot + "LOCKED", false},
      {false, false, true, false, "AUTO EQ" + dot + "LEARNING", false},
  };
  for (const auto& c : cases) {
    const auto line = drae::ui::status_line(c.listen, c.bypassed, c.analysed, c.locked);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.colour, c.highlighted ? juce::Colour(0xFFFF9646) : juce::Colour(0xFF96989E)) << c.text;
  }
}

TEST(DraeScreen, AxesAndLabelBoxes) {
  EXPECT_NEAR(drae::ui::screen_frequency(0), 25.0f, 1e-3f);
  EXPECT_NEAR(drae::ui::screen_frequency(159), 12000.0f, 0.05f);
  EXPECT_NEAR(drae::ui::screen_x(25.0f, 336.0f), 0.0f, 1e-4f);
  EXPECT_NEAR(drae::ui::screen_x(12000.0f, 336.0f), 336.0f, 1e-3f);
  struct Case {
    float db, y;
  };
  // The middle of 156 pixels is 0 dB, and 18 dB take 60 pixels, so each decibel is 10/3 of a
  // pixel, with positive values upwards.
  for (const auto& c : {Case{0.0f, 78.0f}, Case{18.0f, 18.0f}, Case{-18.0f, 138.0f}})
    EXPECT_NEAR(drae::ui::screen_y(c.db, 156.0f), c.y, 1e-4f) << c.db;
  // 30 Hz maps left of 12 on a narrow screen: its box starts at -3.
  EXPECT_FLOAT_EQ(drae::ui::label_box_left(30.0f, 336.0f), -3.0f);
  EXPECT_NEAR(drae::ui::label_box_left(100.0f, 336.0f), drae::ui::screen_x(100.0f, 336.0f) - 15.0f, 1e-4f);
  // Near the right edge the box must leave at least 29 pixels, even on a screen only 60 wide.
  for (const float w : {60.0f, 200.0f, 336.0f, 1000.0f}) EXPECT_LE(drae::ui::label_box_left(10000.0f, w), w - 29.0f);
}

TEST(DraeScreen, NotePillWidensForLongTexts) {
  EXPECT_FLOAT_EQ(drae::ui::note_pill_width(""), 80.0f);
  EXPECT_FLOAT_EQ(drae::ui::note_pill_width("E1"), 80.0f);
  const juce::String long_note = "E1  41.2 Hz  +12 CENTS  STRING 4";
  EXPECT_GT(drae::ui::note_pill_width(long_note), 80.0f);
  EXPECT_EQ(drae::ui::note_pill_text(""), "NOTE  --");
}

TEST(DraeScreen, FreshScreenShowsAFlatCurveAndNoSpectrum) {
  drae::ui::Screen screen;
  // The offset within the parent must not matter: painting uses local coordinates, so the pixels
  // below count from 0, 0.
  screen.setBounds(788, 168, 336, 156);
  const juce::Image fresh = render(screen);
  EXPECT_EQ(fresh.getPixelAt(0, 0).getAlpha(), 0) << "outside the rounded clip";
  EXPECT_EQ(fresh.getPixelAt(335, 155).getAlpha(), 0);
  // The flat EQ curve through the middle, in off-white.
  const juce::Colour mid = fresh.getPixelAt(200, 78);
  EXPECT_GT(mid.getAlpha(), 200);
  EXPECT_GT(mid.getRed(), 200);
  EXPECT_FALSE(is_orange(fresh.getPixelAt(200, 120))) << "no spectrum before the first analysis";
  const juce::File snapshot = juce::File(DAVUD_TEST_TMP).getChildFile("drae_screen.png");
  {
    juce::FileOutputStream out(snapshot);
    // JUCE opens an existing file for appending. Going back to the start and truncating keeps an
    // image from an earlier run out of this one.
    out.setPosition(0);
    out.truncate();
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(fresh, out));
  }
  const std::string command = std::string(DAVUD_SYSTEM_PYTHON) + " " DAVUD_SOURCE_DIR
                              "/plugins/drae/tests/screen_check.py '" +
                              snapshot.getFullPathName().toStdString() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command << " (needs python3-pil)";

  // A spectrum at 0 dB fills below the middle; one at -30 dB lies under the
  // bottom edge and is cut off.
  screen.spectrum_ready = true;
  screen.spectrum.fill(0.0f);
  EXPECT_TRUE(is_orange(render(screen).getPixelAt(200, 120)));
  // At 10/3 pixels per decibel, -30 dB lies at 78 + 100 = 178, below the height of 156, so row 150
  // stays free of orange.
  screen.spectrum.fill(-30.0f);
  EXPECT_FALSE(is_orange(render(screen).getPixelAt(200, 150)));
}

TEST(DraeScreen, EqCurveIsLimitedTo20Db) {
  drae::ui::Screen screen;
  screen.setBounds(0, 0, 336, 156);
  struct Case {
    float db;
    bool bypassed;
    int y;
    juce::uint8 min_red;
  };
  // +20 dB at y 11.3, -20 dB at y 144.7.
  for (const auto& c : {Case{25.0f, false, 11, 200}, Case{-40.0f, false, 145, 200}, Case{-40.0f, true, 145, 100}}) {
    // Without the limit, 25 dB would lie at 78 - 83.3, above the top edge, and -40 dB at 211,
    // below the bottom; no line would be found in either row.
    screen.eq_curve.fill(c.db);
    screen.bypassed = c.bypassed;
    const juce::Image image = render(screen);
    const juce::Colour on_line = image.getPixelAt(200, c.y);
    EXPECT_GT(on_line.getAlpha(), 150) << c.db;
    EXPECT_GE(on_line.getRed(), c.min_red) << c.db;
    // The minimum of 100 and this upper limit together pin the bypassed curve to a middle grey,
    // apart from the off-white of at least 200.
    if (c.bypassed) {
      EXPECT_LT(on_line.getRed(), 160) << "grey while bypassed";
    }
  }
}

TEST(DraeReadouts, HumLampOnlyWhileActive) {
  drae::ui::Readouts readouts;
  readouts.setBounds(0, 0, 1180, 580);
  struct Case {
    int hum;
    bool active, lamp_lit;
  };
  // Each of the last two rows lacks one condition: a known hum while inactive, and activity
  // without hum. Both must leave the lamp dark.
  for (const auto& c : {Case{60, true, true}, Case{60, false, false}, Case{0, true, false}}) {
    readouts.hum_hz = c.hum;
    readouts.active = c.active;
    // A single pixel in the core of the lamp, valid only for the bounds set above.
    const juce::Colour core = render(readouts).getPixelAt(162, 387);
    EXPECT_EQ(core.getRed() > 200, c.lamp_lit) << c.hum << " " << c.active << " " << core.toDisplayString(true);
  }
}
