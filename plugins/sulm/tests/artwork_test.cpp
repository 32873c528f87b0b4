// The front-panel pictures: every one decodes at its size, control pictures
// become mip chains and panel pictures stay single, the content sits where the
// controls expect it (pointer up, discs centred), and the faceplate paints the
// panel texture instead of its fallback gradient.

#include "artwork.h"
#include "faceplate_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sulm_artwork_test {

using tkv::ui::Artwork;
using tkv::ui::MipChain;

std::vector<std::pair<int, int>> levels(const MipChain& chain) {
  std::vector<std::pair<int, int>> out;
  for (const juce::Image& level : chain) out.emplace_back(level.getWidth(), level.getHeight());
  return out;
}

TEST(SulmArtwork, ChainsHaveTheirSizes) {
  const Artwork& a = tkv::ui::artwork();
  using Levels = std::vector<std::pair<int, int>>;
  const Levels knob{{640, 640}, {320, 320}, {160, 160}, {80, 80}, {40, 40}, {20, 20}};
  struct Case {
    const MipChain* chain;
    Levels expected;
    const char* name;
  };
  for (const Case& c : {Case{&a.knobSkirt, knob, "knob skirt"}, Case{&a.knobPointer, knob, "knob pointer"},
                        Case{&a.buttonCap, {{560, 280}, {280, 140}, {140, 70}, {70, 35}, {35, 17}, {17, 8}}, "cap"},
                        Case{&a.lampRed, {{520, 520}, {260, 260}, {130, 130}, {65, 65}, {32, 32}, {16, 16}}, "lamp"},
                        Case{&a.knobShadow, {{560, 560}, {280, 280}, {140, 140}, {70, 70}, {35, 35}, {17, 17}},
                             "knob shadow"},
                        Case{&a.buttonShadow, {{360, 276}, {180, 138}, {90, 69}, {45, 34}, {22, 17}}, "button shadow"},
                        Case{&a.ledShadow, {{468, 468}, {234, 234}, {117, 117}, {58, 58}, {29, 29}, {14, 14}},
                             "lamp shadow"}}) {
    EXPECT_EQ(levels(*c.chain), c.expected) << c.name;
    for (const juce::Image& level : *c.chain) EXPECT_EQ(level.getFormat(), juce::Image::ARGB) << c.name;
  }
  struct Single {
    const juce::Image* image;
    int w, h;
    const char* name;
  };
  for (const Single& s : {Single{&a.plate, 3520, 532, "plate"}, Single{&a.panelDust, 3520, 532, "panel dust"},
                          Single{&a.glassDust, 400, 280, "glass dust"}}) {
    ASSERT_TRUE(s.image->isValid()) << s.name;
    EXPECT_EQ(s.image->getWidth(), s.w) << s.name;
    EXPECT_EQ(s.image->getHeight(), s.h) << s.name;
    EXPECT_EQ(s.image->getFormat(), juce::Image::ARGB) << s.name;
  }
  EXPECT_EQ(&tkv::ui::artwork(), &a) << "one artwork per process";
}

double mean_alpha(const juce::Image& image, juce::Rectangle<int> area) {
  double sum = 0;
  for (int y = area.getY(); y < area.getBottom(); ++y)
    for (int x = area.getX(); x < area.getRight(); ++x) sum += image.getPixelAt(x, y).getAlpha();
  return sum / static_cast<double>(area.getWidth() * area.getHeight());
}

// PIL, an independent decoder, reads the generated files as 8-bit RGBA PNG at their sizes.
TEST(SulmArtwork, GeneratedFilesAreRgbaPngAtTheirSizes) {
  const std::string command = "/usr/bin/python3 " + std::string(DAVUD_SOURCE_DIR) + "/plugins/sulm/tests/art_check.py " +
                              SULM_ART_DIR +
                              " knob_skirt.png knob_pointer.png btn_off.png led_red.png knob_shadow.png"
                              " btn_shadow.png led_shadow.png plate.png dust_panel.png dust_glass.png 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << out;
  EXPECT_EQ(out,
            "knob_skirt.png 640x640 RGBA PNG\n"
            "knob_pointer.png 640x640 RGBA PNG\n"
            "btn_off.png 560x280 RGBA PNG\n"
            "led_red.png 520x520 RGBA PNG\n"
            "knob_shadow.png 560x560 RGBA PNG\n"
            "btn_shadow.png 360x276 RGBA PNG\n"
            "led_shadow.png 468x468 RGBA PNG\n"
            "plate.png 3520x532 RGBA PNG\n"
            "dust_panel.png 3520x532 RGBA PNG\n"
            "dust_glass.png 400x280 RGBA PNG\n");
}

TEST(SulmArtwork, ContentWhereTheControlsExpectIt) {
  const Artwork& a = tkv::ui::artwork();
  // The knob body: a centred disc of about 0.68 of the width.
  const juce::Image& skirt = a.knobSkirt[0];
  EXPECT_EQ(skirt.getPixelAt(320, 320).getAlpha(), 255);
  for (auto [x, y] : {std::pair{320, 320 - 200}, std::pair{320 + 200, 320}, std::pair{320, 320 + 200}})
    EXPECT_EQ(skirt.getPixelAt(x, y).getAlpha(), 255) << x << "," << y;
  for (auto [x, y] : {std::pair{320, 320 - 230}, std::pair{320 - 230, 320}, std::pair{5, 5}})
    EXPECT_EQ(skirt.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
  // The pointer: light, above the centre only, on the vertical axis.
  const juce::Image& pointer = a.knobPointer[0];
  EXPECT_GT(mean_alpha(pointer, {316, 120, 8, 80}), 250.0);
  EXPECT_EQ(mean_alpha(pointer, {0, 330, 640, 310}), 0.0);
  EXPECT_EQ(mean_alpha(pointer, {0, 0, 300, 640}), 0.0);
  EXPECT_GT(pointer.getPixelAt(320, 150).getBrightness(), 0.8f);
  // The lamp: red at its centre, transparent outside about 0.47 of the width.
  const juce::Colour lamp = a.lampRed[0].getPixelAt(260, 260);
  EXPECT_GT(lamp.getRed(), lamp.getGreen() + 60);
  EXPECT_EQ(a.lampRed[0].getPixelAt(260, 260 - 130).getAlpha(), 0);
  // The cap is opaque; shadows are dark, soft, centred and fade to nothing at their edges.
  EXPECT_EQ(mean_alpha(a.buttonCap[0], {0, 0, 560, 280}), 255.0);
  for (const MipChain* shadow : {&a.knobShadow, &a.buttonShadow, &a.ledShadow}) {
    const juce::Image& s = (*shadow)[0];
    const juce::Colour middle = s.getPixelAt(s.getWidth() / 2, s.getHeight() / 2);
    EXPECT_GT(middle.getAlpha(), 100);
    EXPECT_LT(middle.getAlpha(), 255);
    EXPECT_EQ(middle.getRed(), 0);
    EXPECT_EQ(s.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(s.getPixelAt(s.getWidth() - 1, s.getHeight() / 2).getAlpha(), 0);
  }
  // Dust is sparse: mostly transparent.
  EXPECT_LT(mean_alpha(a.panelDust, {0, 0, 3520, 532}), 4.0);
  EXPECT_GT(mean_alpha(a.panelDust, {0, 0, 3520, 532}), 0.0);
  EXPECT_LT(mean_alpha(a.glassDust, {0, 0, 400, 280}), 4.0);
}

TEST(SulmArtwork, PlateIsNearlyBlackAndOpaque) {
  const juce::Image& plate = tkv::ui::artwork().plate;
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = 0; y < plate.getHeight(); y += 7)
    for (int x = 0; x < plate.getWidth(); x += 7) {
      const juce::Colour c = plate.getPixelAt(x, y);
      ASSERT_EQ(c.getAlpha(), 255);
      r += c.getRed();
      g += c.getGreen();
      b += c.getBlue();
      ++n;
    }
  EXPECT_NEAR(r / n, 0x19, 2);
  EXPECT_NEAR(g / n, 0x18, 2);
  EXPECT_NEAR(b / n, 0x19, 2);
}

TEST(SulmArtwork, FaceplateShowsThePlateNotTheFallbackGradient) {
  tkv::ui::Faceplate faceplate;
  const juce::Rectangle<float> body = tkv::ui::layout().bodyBounds;
  faceplate.setBounds(0, 0, 1780, 330);
  const juce::Image shot = faceplate.createComponentSnapshot(faceplate.getLocalBounds(), true, 1.0f);
  // Near the body's top edge the fallback gradient would be #30343A; the plate is about #191819.
  const juce::Colour top = shot.getPixelAt(juce::roundToInt(body.getX() + 40), juce::roundToInt(body.getY() + 2));
  EXPECT_LT(top.getRed(), 0x24) << top.toString();
  // Knob shadows darken the plate around a knob, outside its body.
  const tkv::ui::ControlSpec& knob = tkv::ui::layout().controls.front();
  ASSERT_EQ(knob.kind, tkv::ui::ControlKind::knob);
  const juce::Colour beside =
      shot.getPixelAt(juce::roundToInt(knob.centre.x + knob.size * 0.9f), juce::roundToInt(knob.centre.y));
  EXPECT_LT(beside.getRed(), 0x17) << beside.toString();
}

}  // namespace sulm_artwork_test
