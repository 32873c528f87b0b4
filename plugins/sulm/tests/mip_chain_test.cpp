// Mip chains: level sizes, pixel averaging judged by numpy, the level chosen
// for a size and pixel scale, and drawing that never fails.

#include "mip_chain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sulm_mip_chain_test {

// The tests build chains from blank, random and solid images and check their sizes, pixel format,
// averaging, level choice and drawing. This helper lists a chain's sizes in order, largest first,
// so one comparison covers both the number of levels and each size. Averages are not recomputed in
// C++: two levels are written as raw files and a Python script compares them.
std::vector<std::pair<int, int>> sizes(const tkv::ui::MipChain& chain) {
  std::vector<std::pair<int, int>> out;
  for (const juce::Image& image : chain) out.emplace_back(image.getWidth(), image.getHeight());
  return out;
}

TEST(MipChain, LevelsHalveUntilTooSmall) {
  using Sizes = std::vector<std::pair<int, int>>;
  EXPECT_EQ(sizes(tkv::ui::make_mip_chain(juce::Image(juce::Image::ARGB, 640, 640, true))),
            (Sizes{{640, 640}, {320, 320}, {160, 160}, {80, 80}, {40, 40}, {20, 20}}));
  // Odd sides round down, 35 to 17 and 17 to 8. The shorter side alone does not end the chain: 35
  // x 17 is halved again, although 20 x 20 above is not.
  EXPECT_EQ(sizes(tkv::ui::make_mip_chain(juce::Image(juce::Image::ARGB, 560, 280, true))),
            (Sizes{{560, 280}, {280, 140}, {140, 70}, {70, 35}, {35, 17}, {17, 8}}));
  EXPECT_TRUE(tkv::ui::make_mip_chain(juce::Image()).empty());
  EXPECT_EQ(tkv::ui::make_mip_chain(juce::Image(juce::Image::RGB, 30, 30, true))[1].getFormat(), juce::Image::ARGB);
}

// Copying pixel by pixel leaves out any padding at the end of a row, so the file holds exactly
// width * height * 4 bytes. The image must therefore have four bytes per pixel, as ARGB does.
std::string write_raw(const juce::Image& image, const std::string& name) {
  const std::string path = std::string(DAVUD_TEST_TMP) + "/" + name;
  const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (int y = 0; y < image.getHeight(); ++y)
    for (int x = 0; x < image.getWidth(); ++x) std::fwrite(data.getPixelPointer(x, y), 1, 4, f);
  std::fclose(f);
  return path;
}

TEST(MipChain, EachLevelIsTheRoundedAverageOfItsSource) {
  // 64 x 32 halves evenly, while 37 x 29 has two odd sides and gives an 18 x 14 level.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{64, 32}, {37, 29}}) {
    juce::Image image(juce::Image::ARGB, w, h, false);
    // Seeding with the width repeats the same numbers on each run.
    std::mt19937 random(static_cast<unsigned>(w));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto alpha = static_cast<juce::uint8>(random());
        image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(random()), static_cast<juce::uint8>(random()),
                                            static_cast<juce::uint8>(random()), alpha));
      }
    const tkv::ui::MipChain chain = tkv::ui::make_mip_chain(image);
    ASSERT_GE(chain.size(), 2u);
    const std::string source = write_raw(chain[0], "mip_source.raw");
    const std::string level = write_raw(chain[1], "mip_level.raw");
    const std::string command = "/usr/bin/python3 " + std::string(DAVUD_SOURCE_DIR) +
                                "/plugins/sulm/tests/mip_check.py " + source + " " + std::to_string(w) + " " +
                                std::to_string(h) + " " + level + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char out[256] = {};
    // The output is read before pclose, which closes the pipe and waits for the script to end. One
    // byte of the buffer stays zero as terminator.
    const std::size_t n = std::fread(out, 1, sizeof out - 1, pipe);
    ASSERT_EQ(pclose(pipe), 0) << std::string(out, n);
    EXPECT_EQ(std::string(out, n), "ok\n") << w << "x" << h;
  }
}

TEST(MipChain, ChoosesTheSmallestLevelWideEnough) {
  const tkv::ui::MipChain chain = tkv::ui::make_mip_chain(juce::Image(juce::Image::ARGB, 640, 640, true));
  struct Case {
    float needed;
    int width;
  };
  // The first case needs about 139 pixels, so 80 is too narrow and 160 is chosen. An exact fit
  // counts as wide enough, 160.1 moves up to 320, and requests beyond either end get the smallest
  // or largest level.
  for (const Case c : {Case{2.0f * 1.45f * 48.0f * 0.999f, 160}, Case{160.0f, 160}, Case{160.1f, 320},
                       Case{5.0f, 20}, Case{2000.0f, 640}, Case{640.0f, 640}})
    EXPECT_EQ(chain[tkv::ui::choose_mip_level(chain, c.needed)].getWidth(), c.width) << c.needed;
}

TEST(MipChain, DrawingAnEmptyChainDoesNothingAndALevelLandsCentred) {
  juce::Image canvas(juce::Image::ARGB, 100, 100, true);
  juce::Graphics g(canvas);
  tkv::ui::draw_mip(g, {}, {50.0f, 50.0f}, 40.0f, 0.0f);
  EXPECT_EQ(canvas.getPixelAt(50, 50).getAlpha(), 0);
  juce::Image red(juce::Image::ARGB, 64, 64, false);
  red.clear(red.getBounds(), juce::Colours::red);
  tkv::ui::draw_mip(g, tkv::ui::make_mip_chain(red), {50.0f, 50.0f}, 20.0f, 0.3f);
  EXPECT_EQ(canvas.getPixelAt(50, 50), juce::Colours::red);
  // At its own size the 64-pixel square would reach 32 pixels from the centre and cover this point
  // 25 below it, so a clear pixel shows that the image was scaled down.
  EXPECT_EQ(canvas.getPixelAt(50, 75).getAlpha(), 0);
  EXPECT_EQ(canvas.getPixelAt(5, 5).getAlpha(), 0);
}

}  // namespace sulm_mip_chain_test
