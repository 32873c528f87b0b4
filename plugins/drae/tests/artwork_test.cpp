// The editor's pictures: the mip chains' stopping rule, which level is drawn
// and how it fills its rectangle, and the compiled-in images themselves.

#include "artwork.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace artwork_test_detail {

using Size = std::pair<int, int>;

// Plain pairs let a whole chain be compared in one expectation, which prints the sizes when it
// fails.
std::vector<Size> sizes_of(const drae::ui::MipChain& chain) {
  std::vector<Size> sizes;
  for (const auto& level : chain) sizes.emplace_back(level.getWidth(), level.getHeight());
  return sizes;
}

juce::Image solid(int w, int h, juce::Colour colour) {
  juce::Image image(juce::Image::ARGB, w, h, true);
  image.clear(image.getBounds(), colour);
  return image;
}

}  // namespace artwork_test_detail
using namespace artwork_test_detail;

// A level is halved again only while both its sides are at least 25, so the last level may be
// smaller than that. From 50 x 50 the chain goes to 25 x 25 and then to 12 x 12, where it stops.
// Odd sides round down, as 635 to 317.
TEST(DraeArtwork, ChainsHalveWhileBothSidesAreAtLeast25) {
  struct Case {
    Size source;
    std::vector<Size> levels;
  };
  const std::vector<Case> cases{
      {{1270, 142}, {{1270, 142}, {635, 71}, {317, 35}, {158, 17}}},
      {{472, 104}, {{472, 104}, {236, 52}, {118, 26}, {59, 13}}},
      {{2360, 1160}, {{2360, 1160}, {1180, 580}, {590, 290}, {295, 145}, {147, 72}, {73, 36}, {36, 18}}},
      {{50, 50}, {{50, 50}, {25, 25}, {12, 12}}},
      {{24, 400}, {{24, 400}}},
      {{400, 24}, {{400, 24}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sizes_of(drae::ui::make_mip_chain(solid(c.source.first, c.source.second, juce::Colours::white))),
              c.levels)
        << c.source.first << " x " << c.source.second;
  // A null image yields no levels at all, not a chain holding one empty level.
  EXPECT_TRUE(drae::ui::make_mip_chain(juce::Image()).empty());
}

// Covers the whole failure path: the decoder returns a null image, which then passes through the
// chain builder as an empty chain.
TEST(DraeArtwork, UndecodableBytesGiveAnEmptyChain) {
  const char junk[] = "not a picture";
  EXPECT_TRUE(drae::ui::load_argb(junk, sizeof junk).isNull());
  EXPECT_TRUE(drae::ui::make_mip_chain(drae::ui::load_argb(junk, sizeof junk)).empty());
}

// The choice of level depends on device pixels, the rectangle's width times the context's scale. A
// width of 20 at scale 2 needs 40, so the 50-pixel level is drawn, while the same width at scale 1
// takes the 25-pixel one. An exact match of 25 still counts as wide enough.
TEST(DraeArtwork, DrawsTheSmallestSharpLevelStretchedIntoTheRectangle) {
  // Levels told apart by colour; the proportions differ from the rectangle's.
  const drae::ui::MipChain chain{solid(100, 50, juce::Colours::red), solid(50, 25, juce::Colours::lime),
                                 solid(25, 12, juce::Colours::blue)};
  struct Case {
    float width, scale;
    juce::Colour expected;
  };
  const std::vector<Case> cases{
      {40.0f, 1.0f, juce::Colours::lime},  // 50 is the smallest level at least 40 wide
      {20.0f, 1.0f, juce::Colours::blue},  {25.0f, 1.0f, juce::Colours::blue},
      {60.0f, 1.0f, juce::Colours::red},   {20.0f, 2.0f, juce::Colours::lime},  // 40 device pixels
      {200.0f, 1.0f, juce::Colours::red},  // nothing is wide enough: the largest
  };
  for (const auto& c : cases) {
    // Cleared to transparent, so pixels outside the rectangle can be checked by their alpha.
    juce::Image canvas(juce::Image::ARGB, 500, 100, true);
    {
      // The inner block ends the graphics context before any pixel is read, so that all drawing
      // has reached the image.
      juce::Graphics g(canvas);
      g.addTransform(juce::AffineTransform::scale(c.scale));
      drae::ui::draw_mip(g, chain, {4.0f, 6.0f, c.width, 30.0f});
    }
    // Rectangle edges in device pixels: width 20 at scale 2 spans x from 8 to 48 and y from 12 to
    // 72.
    const int x0 = static_cast<int>(4.0f * c.scale), y0 = static_cast<int>(6.0f * c.scale);
    const int x1 = static_cast<int>((4.0f + c.width) * c.scale), y1 = static_cast<int>(36.0f * c.scale);
    SCOPED_TRACE(testing::Message() << "width " << c.width << " scale " << c.scale);
    // Probes stand a pixel or two away from the edges, where blending could change the colour.
    // Checking near two opposite corners shows that the image is stretched to the rectangle, not
    // fitted with its proportions kept.
    EXPECT_EQ(canvas.getPixelAt(x0 + 1, y0 + 1), c.expected);
    EXPECT_EQ(canvas.getPixelAt(x1 - 2, y1 - 2), c.expected);
    EXPECT_EQ(canvas.getPixelAt((x0 + x1) / 2, (y0 + y1) / 2), c.expected);
    EXPECT_EQ(canvas.getPixelAt(x1 + 1, (y0 + y1) / 2).getAlpha(), 0) << "fills only the rectangle";
    EXPECT_EQ(canvas.getPixelAt((x0 + x1) / 2, y1 + 1).getAlpha(), 0);
    EXPECT_EQ(canvas.getPixelAt(x0 - 2, y0 - 2).getAlpha(), 0);
  }
}

// Two kinds of empty are covered: a chain without levels and a chain whose only level is a null
// image. Both must leave the canvas fully transparent.
TEST(DraeArtwork, AnEmptyChainDrawsNothing) {
  for (const auto& chain : {drae::ui::MipChain{}, drae::ui::MipChain{juce::Image()}}) {
    juce::Image canvas(juce::Image::ARGB, 20, 20, true);
    {
      juce::Graphics g(canvas);
      drae::ui::draw_mip(g, chain, {0.0f, 0.0f, 20.0f, 20.0f});
    }
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(canvas.getPixelAt(x, y).getAlpha(), 0);
  }
}

TEST(DraeArtwork, CompiledInPicturesDecodeToTheirSizes) {
  const auto& art = drae::ui::artwork();
  // Equal addresses show that repeated calls return the same object and do not decode the pictures
  // again.
  EXPECT_EQ(&art, &drae::ui::artwork()) << "one set per process";
  // These stop the test early, because front() on an empty chain is undefined.
  ASSERT_FALSE(art.background.empty());
  ASSERT_FALSE(art.logo.empty());
  ASSERT_FALSE(art.wordmark.empty());
  // Only the largest background level is compared here; the two wordmark chains are checked level
  // by level.
  EXPECT_EQ(sizes_of(art.background).front(), Size(2360, 1160));
  EXPECT_EQ(sizes_of(art.logo), (std::vector<Size>{{472, 104}, {236, 52}, {118, 26}, {59, 13}}));
  EXPECT_EQ(sizes_of(art.wordmark), (std::vector<Size>{{1270, 142}, {635, 71}, {317, 35}, {158, 17}}));
  for (const auto* chain : {&art.background, &art.logo, &art.wordmark})
    EXPECT_EQ(chain->front().getFormat(), juce::Image::ARGB);
  // The panel is opaque; the wordmarks are transparent around their text.
  EXPECT_EQ(art.background.front().getPixelAt(10, 10).getAlpha(), 255);
  // The corner pixel lies outside the lettering, so a lost alpha channel would show up here as an
  // opaque value.
  EXPECT_EQ(art.logo.front().getPixelAt(0, 0).getAlpha(), 0);
  EXPECT_EQ(art.wordmark.front().getPixelAt(0, 0).getAlpha(), 0);
}

// Hands the picture directory to a Python script and passes only when the script exits with zero.
// The message prints the full command, so a failure can be repeated by hand.
TEST(DraeArtwork, DrawnPicturesPassTheImageCheck) {
  const std::string command = std::string(DAVUD_SYSTEM_PYTHON) + " " DAVUD_SOURCE_DIR
                              "/plugins/drae/tests/art_check.py '" DRAE_ART_DIR "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << " (needs python3-pil)";
}
