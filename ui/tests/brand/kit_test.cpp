// The brand drawing kit: the ease curve, the mark's renditions and square,
// the vents' rule, the gradient, the wordmark's two layers and the picture
// cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/kit/ui/kit.h"
#include "davud/ui/brand/art.h"
#include "davud/ui/brand/bars.h"
#include "davud/ui/brand/ease.h"
#include "davud/ui/brand/pictures.h"
#include "davud/ui/brand/wordmark.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "../imgui_null_frame.h"

namespace kit_test {

namespace brand = davud_ui::brand;
using davud_ui::widgets::Rgba;

// Sets the theme flag for one test and puts it back.
class ThemeHeld {
 public:
  explicit ThemeHeld(bool light) : before_(davud_ui::theme::LIGHT_THEME) { davud_ui::theme::LIGHT_THEME = light; }
  ~ThemeHeld() { davud_ui::theme::LIGHT_THEME = before_; }
  ThemeHeld(const ThemeHeld&) = delete;
  ThemeHeld& operator=(const ThemeHeld&) = delete;

 private:
  bool before_;
};

// A windowless toolkit context with the program's fonts.
class BrandToolkit : public ::testing::Test {
 protected:
  BrandToolkit() { davud_ui::fonts::install(frames.context(), false); }
  void frame(const std::function<void()>& draw) { frames.frame(nullptr, nullptr, draw); }
  davud_ui::testing::NullFrames frames;
  davud_kit::ui::Context kit{&frames.context()};
};

TEST(BrandEase, EaseOutTable) {
  const struct {
    double x, y;
  } cases[] = {{-1.0, 0.0}, {0.0, 0.0}, {0.5, 0.875}, {0.25, 1.0 - 0.75 * 0.75 * 0.75}, {1.0, 1.0}, {7.0, 1.0}};
  for (const auto& c : cases) EXPECT_NEAR(brand::ease_out(c.x), c.y, 1e-12) << c.x;
}

TEST(BrandMark, RenditionBySideInPixels) {
  const struct {
    float pixels;
    int rendition;
  } cases[] = {{1.0F, 0}, {64.0F, 0}, {64.5F, 1}, {65.0F, 1}, {160.0F, 1}, {161.0F, 2}, {512.0F, 2}, {4000.0F, 2}};
  for (const auto& c : cases) EXPECT_EQ(brand::mark_rendition(c.pixels), c.rendition) << c.pixels;
  const auto renditions = brand::mark_renditions();
  EXPECT_EQ(renditions[0].size, 64.0F);
  EXPECT_EQ(renditions[1].size, 160.0F);
  EXPECT_EQ(renditions[2].size, 512.0F);
}

TEST(BrandMark, SquareGrowsFromNinetyPercentOfTheSmallerSide) {
  const brand::Rect rect{10.0F, 20.0F, 210.0F, 120.0F};  // 200 x 100, centre (110, 70)
  const struct {
    float progress;
    float side;
  } cases[] = {{0.0F, 90.0F}, {0.5F, 95.0F}, {1.0F, 100.0F}, {3.0F, 100.0F}, {-1.0F, 90.0F},
               {std::numeric_limits<float>::quiet_NaN(), 90.0F}};
  for (const auto& c : cases) {
    const brand::Rect square = brand::mark_square(rect, c.progress);
    EXPECT_NEAR(square.width(), c.side, 1e-4) << c.progress;
    EXPECT_NEAR(square.height(), c.side, 1e-4) << c.progress;
    EXPECT_NEAR(square.center_x(), 110.0F, 1e-4);
    EXPECT_NEAR(square.center_y(), 70.0F, 1e-4);
  }
}

TEST(BrandVents, RoomDecidesTheSlots) {
  // A bar 0..w wide: the right room is w/2 - 45, the left one w/2 - 17 - limit.
  const struct {
    const char* name;
    float width;
    float left_limit;
    int count;  // 0: nothing painted
  } cases[] = {
      {"89.9 free on both sides", 269.8F, 28.0F, 0},
      {"90 free on both sides", 270.0F, 28.0F, 15},
      {"the narrower left side rules", 1000.0F, 410.0F, 0},
      {"96 free: 16 slots", 282.0F, 28.0F, 16},
      {"wide bar stops at 50", 4000.0F, 0.0F, 50},
      {"left limit not a number", 1000.0F, std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    const auto layout = brand::vent_layout({0.0F, 0.0F, c.width, 40.0F}, c.left_limit);
    EXPECT_EQ(layout ? layout->count : 0, c.count) << c.name;
  }
  const auto layout = brand::vent_layout({0.0F, 100.0F, 1000.0F, 140.0F}, 0.0F);
  ASSERT_TRUE(layout);
  // The last left slot ends 17 left of the centre; the right group starts 17 right of it.
  EXPECT_FLOAT_EQ(layout->left_start + 6.0F * static_cast<float>(layout->count - 1) + 2.5F, 483.0F);
  EXPECT_FLOAT_EQ(layout->right_start, 517.0F);
  // Slots are 0.34 of the bar high, 10 to 18, centred on it.
  EXPECT_FLOAT_EQ(layout->bottom - layout->top, 13.6F);
  EXPECT_FLOAT_EQ((layout->top + layout->bottom) / 2.0F, 120.0F);
  EXPECT_FLOAT_EQ(brand::vent_layout({0, 0, 1000, 10}, 0)->bottom - brand::vent_layout({0, 0, 1000, 10}, 0)->top, 10.0F);
  EXPECT_FLOAT_EQ(brand::vent_layout({0, 0, 1000, 90}, 0)->bottom - brand::vent_layout({0, 0, 1000, 90}, 0)->top, 18.0F);
}

TEST(BrandVents, ColoursByTheme) {
  const struct {
    bool light;
    Rgba base, slot, highlight;
  } cases[] = {{true, {204, 206, 210, 255}, {118, 119, 122, 255}, {207, 209, 212, 255}},
               {false, {12, 13, 16, 255}, {7, 8, 9, 255}, {25, 26, 29, 255}}};
  for (const auto& c : cases) {
    ThemeHeld theme(c.light);
    const auto colours = brand::vent_colours();
    EXPECT_EQ(colours.base, c.base) << c.light;
    EXPECT_EQ(colours.slot, c.slot) << c.light;
    EXPECT_EQ(colours.highlight, c.highlight) << c.light;
  }
}

TEST(BrandGradient, StopsAndBlend) {
  const struct {
    float t;
    Rgba colour;
  } cases[] = {{-1.0F, {146, 92, 255, 255}}, {0.0F, {146, 92, 255, 255}}, {0.25F, {125, 108, 255, 255}},
               {0.5F, {104, 124, 255, 255}}, {0.75F, {78, 164, 255, 255}},  {1.0F, {52, 204, 255, 255}},
               {2.0F, {52, 204, 255, 255}}};
  for (const auto& c : cases) EXPECT_EQ(brand::gradient_at(c.t), c.colour) << c.t;
}

TEST(BrandWordmark, ColoursByTheme) {
  {
    ThemeHeld theme(true);
    EXPECT_EQ(brand::wordmark_ink(), (Rgba{24, 25, 28, 255}));
    EXPECT_EQ(brand::wordmark_edition(), (Rgba{68, 70, 76, 255}));
  }
  ThemeHeld theme(false);
  EXPECT_EQ(brand::wordmark_ink(), (Rgba{228, 231, 238, 255}));
  EXPECT_EQ(brand::wordmark_edition(), (Rgba{138, 144, 158, 255}));
}

TEST_F(BrandToolkit, GradientFillsDiagonallyAndSurvivesAnEmptyRect) {
  frame([&] {
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    const int first = list.VtxBuffer.Size;
    brand::gradient_rect(list, {0.0F, 0.0F, 100.0F, 20.0F}, 0.0F, 1.0F);
    // Top-left violet, bottom-right cyan, among the opaque vertices.
    bool saw_start = false, saw_end = false;
    for (int i = first; i < list.VtxBuffer.Size; ++i) {
      const ImDrawVert& v = list.VtxBuffer[i];
      if ((v.col >> 24) != 255) continue;
      if (v.pos.x < 0.6F && v.pos.y < 0.6F) saw_start = (v.col & 0xFFFFFFu) == (146u | (92u << 8) | (255u << 16));
      if (v.pos.x > 99.4F && v.pos.y > 19.4F) saw_end = (v.col & 0xFFFFFFu) == (52u | (204u << 8) | (255u << 16));
    }
    EXPECT_TRUE(saw_start);
    EXPECT_TRUE(saw_end);
    // Half opacity halves every channel of a fully covered vertex.
    const int half = list.VtxBuffer.Size;
    brand::gradient_rect(list, {0.0F, 0.0F, 100.0F, 20.0F}, 4.0F, 0.5F);
    for (int i = half; i < list.VtxBuffer.Size; ++i) EXPECT_LE(list.VtxBuffer[i].col >> 24, 128u);
    // Zero width and height: divided by 1, no colour out of range.
    const int empty = list.VtxBuffer.Size;
    brand::gradient_rect(list, {5.0F, 5.0F, 5.0F, 5.0F}, 0.0F, 1.0F);
    for (int i = empty; i < list.VtxBuffer.Size; ++i) EXPECT_LE(list.VtxBuffer[i].col & 0xFF, list.VtxBuffer[i].col >> 24);
  });
}

TEST_F(BrandToolkit, WordmarkLayersLineUp) {
  frame([&] {
    ThemeHeld theme(false);
    const brand::Galley letters = brand::wordmark_galley(20.0F, 1.0F, 0);
    const brand::Galley bar = brand::wordmark_galley(20.0F, 1.0F, 1);
    ASSERT_EQ(letters.glyphs.size(), 9u);  // D A V U D F R E E
    ASSERT_EQ(bar.glyphs.size(), 9u);
    // The bar is the fourth glyph of layer 1, placed where "U" is in layer 0.
    EXPECT_EQ(letters.glyphs[3].text, "U");
    EXPECT_EQ(bar.glyphs[3].text, "\xEE\x80\x80");
    EXPECT_FLOAT_EQ(bar.glyphs[3].x, letters.glyphs[3].x);
    EXPECT_EQ(bar.glyphs[3].colour, (Rgba{146, 92, 255, 255}));
    for (std::size_t i : {0u, 1u, 2u, 4u, 5u}) EXPECT_EQ(bar.glyphs[i].colour.a, 0) << i;
    EXPECT_EQ(letters.glyphs[0].colour, (Rgba{228, 231, 238, 255}));
    EXPECT_EQ(letters.glyphs[5].colour, (Rgba{138, 144, 158, 255}));
    // "FREE" starts 0.3 x size after the product word, beyond the letter spacing.
    const float d_end = letters.glyphs[4].x +
                        letters.glyphs[4].font->CalcTextSizeA(20.0F, FLT_MAX, 0.0F, "D").x + 0.05F * 20.0F;
    EXPECT_NEAR(letters.glyphs[5].x, d_end + 6.0F, 1e-3);
    EXPECT_GT(letters.width, letters.glyphs[8].x);
    EXPECT_GT(letters.height, 0.0F);
    // Opacity only changes the colours, never the size.
    const brand::Galley faded = brand::wordmark_galley(20.0F, 0.0F, 0);
    EXPECT_FLOAT_EQ(faded.width, letters.width);
    EXPECT_FLOAT_EQ(faded.height, letters.height);
    for (const auto& g : faded.glyphs) EXPECT_EQ(g.colour, (Rgba{0, 0, 0, 0}));
    // Twice the size, about twice as wide.
    EXPECT_NEAR(brand::wordmark_galley(40.0F, 1.0F, 0).width / letters.width, 2.0F, 0.05F);
    // wordmark_at answers layer 0's size; wordmark_left centres it on y.
    const auto size = brand::wordmark_at(*ImGui::GetForegroundDrawList(), 0.0F, 0.0F, 20.0F, 1.0F);
    EXPECT_FLOAT_EQ(size.first, letters.width);
    EXPECT_FLOAT_EQ(size.second, letters.height);
  });
}

TEST_F(BrandToolkit, PicturesAreDecodedOnceAndFailuresAreNotKept) {
  frame([&] {
    const brand::Texture first = brand::splash_art(kit);
    ASSERT_TRUE(first);
    EXPECT_EQ(davud_ui::widgets::texture_of(*first)->Width, 1280);
    EXPECT_EQ(davud_ui::widgets::texture_of(*first)->Height, 800);
    EXPECT_EQ(brand::splash_art(kit), first);
    const brand::Texture about = brand::about_art(kit);
    ASSERT_TRUE(about);
    EXPECT_EQ(davud_ui::widgets::texture_of(*about)->Width, 1440);
    const std::size_t kept = kit.memory().size();
    const unsigned char junk[] = {1, 2, 3, 4};
    EXPECT_FALSE(brand::picture(kit, "junk", junk));
    EXPECT_EQ(kit.memory().size(), kept);
  });
}

// The splash's art decoded ahead of the window is the art as decoded here,
// pixel for pixel; what was lent is taken by the first splash alone, or
// given back unshown.
TEST_F(BrandToolkit, SplashArtDecodedAheadIsTheArtItself) {
  const std::optional<davud_ui::widgets::Picture> here = davud_ui::widgets::decode_premultiplied(brand::art::splash_art());
  ASSERT_TRUE(here);
  frame([&] {
    const std::size_t before = kit.memory().size();
    brand::lend_splash_art(kit, brand::splash_art_ahead());
    const brand::Texture art = brand::splash_art(kit);
    ASSERT_TRUE(art);
    const ImTextureData& data = *davud_ui::widgets::texture_of(*art);
    ASSERT_EQ(data.Width, here->width);
    ASSERT_EQ(data.Height, here->height);
    const auto* pixels = static_cast<const unsigned char*>(data.Pixels);
    EXPECT_TRUE(std::equal(here->rgba.begin(), here->rgba.end(), pixels));
    EXPECT_EQ(brand::splash_art(kit), art);
    EXPECT_EQ(kit.memory().size(), before + 1);
    // Lent and never shown, it is given back.
    brand::lend_splash_art(kit, brand::splash_art_ahead());
    EXPECT_EQ(kit.memory().size(), before + 2);
    brand::forget_lent_splash_art(kit);
    EXPECT_EQ(kit.memory().size(), before + 1);
  });
}

TEST_F(BrandToolkit, LogoByThemeAndItsWidth) {
  frame([&] {
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    const std::size_t before = kit.memory().size();
    float dark = 0.0F, light = 0.0F;
    {
      ThemeHeld theme(false);
      dark = brand::quist_logo(kit, list, 0.0F, 50.0F, 32.0F);
    }
    {
      ThemeHeld theme(true);
      light = brand::quist_logo(kit, list, 0.0F, 50.0F, 32.0F);
      (void)brand::quist_logo(kit, list, 0.0F, 50.0F, 32.0F);
    }
    EXPECT_NEAR(dark, 397.0F * 32.0F / 128.0F, 1e-3);
    EXPECT_FLOAT_EQ(light, dark);
    // One texture per theme variant, each decoded once.
    EXPECT_EQ(kit.memory().size(), before + 2);
  });
}

TEST_F(BrandToolkit, MarkPaintsTheChosenRenditionFadedBySquareRoot) {
  frame([&] {
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    const struct {
      float progress, opacity;
      std::uint32_t alpha;
    } cases[] = {{0.0F, 1.0F, 0}, {1.0F, 1.0F, 255}, {0.25F, 1.0F, 128}, {1.0F, 2.0F, 255}};
    for (const auto& c : cases) {
      const int first = list.VtxBuffer.Size;
      brand::mark_animated(kit, list, {0.0F, 0.0F, 100.0F, 80.0F}, c.progress, c.opacity);
      ASSERT_EQ(list.VtxBuffer.Size - first, 4) << c.progress;
      EXPECT_EQ(list.VtxBuffer[first].col >> 24, c.alpha) << c.progress;
    }
  });
}

}  // namespace kit_test
