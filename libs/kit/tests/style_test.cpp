/*
 * Checks which style and limit values count as valid, and how a dock style takes its colours from
 * its surroundings. The validity tests put values on and just past the edges of a range, together
 * with NaN and infinity. The colour tests set known source colours, build a style from them and
 * compare the results, which are premultiplied: a translucent colour has its red, green and blue
 * scaled by its alpha.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "davud/kit/docking/content.h"
#include "davud/kit/docking/style.h"

namespace style_test_detail {

using davud_kit::docking::surface::DockHeights;
using davud_kit::docking::surface::DockStyle;
using davud_kit::docking::surface::PanelLimits;

TEST(DockStyle, Validity) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer, so each row can carry its
    // own edit.
    void (*edit)(DockStyle&);
    bool valid;
  };
  // The upper bounds tried here are inclusive: a zone fraction of 0.5 and a dock gap of 4096 pass,
  // while 0.6 and a gap of 4097 do not. A gap may be 0, but a header height, drop line or font
  // size may not.
  const Case cases[] = {
      {"defaults", [](DockStyle&) {}, true},
      {"zone fraction 0.6", [](DockStyle& s) { s.zone_fraction = 0.6F; }, false},
      {"zone fraction 0.5", [](DockStyle& s) { s.zone_fraction = 0.5F; }, true},
      {"iconic widths crossed", [](DockStyle& s) { s.iconic_min_width = 250; }, false},
      {"header 0", [](DockStyle& s) { s.header_height = 0; }, false},
      {"gap 0", [](DockStyle& s) { s.gap = 0; }, true},
      {"gap above 4096", [](DockStyle& s) { s.gap = 4097; }, false},
      {"drop line 0", [](DockStyle& s) { s.drop_line = 0; }, false},
      {"font 0", [](DockStyle& s) { s.font.size = 0; }, false},
      {"border not a number", [](DockStyle& s) { s.border.width = std::nanf(""); }, false},
      {"dock gap negative", [](DockStyle& s) { s.dock_gap = -1.0F; }, false},
      {"dock gap 4096", [](DockStyle& s) { s.dock_gap = 4096.0F; }, true},
  };
  for (const auto& c : cases) {
    // Each case starts from the defaults, so the one edited value decides the outcome.
    DockStyle s;
    c.edit(s);
    EXPECT_EQ(s.valid(), c.valid) << c.name;
  }
}

TEST(DockStyle, ColoursFromTheVisuals) {
  davud_kit::ui::Visuals v;
  v.noninteractive_fg = {255, 255, 255, 255};
  v.panel_fill = {100, 50, 10, 255};
  auto s = DockStyle::from_visuals(v);
  EXPECT_EQ(s.text, (davud_kit::ui::Color{255, 255, 255, 255}));
  // With no weak text colour given, the text colour is scaled by 0.6, alpha included: 255 becomes
  // 153. The shade treats the panel fill the same way, 100, 50, 10 giving 60, 30, 6.
  EXPECT_EQ(s.weak_text, (davud_kit::ui::Color{153, 153, 153, 153}));
  EXPECT_EQ(s.shade, (davud_kit::ui::Color{60, 30, 6, 153}));
  v.override_text = davud_kit::ui::Color{1, 2, 3, 4};
  v.weak_text = davud_kit::ui::Color{9, 9, 9, 9};
  s = DockStyle::from_visuals(v);
  EXPECT_EQ(s.text, (davud_kit::ui::Color{1, 2, 3, 4}));
  // An explicit weak text colour is taken as it is and not scaled from the override text.
  EXPECT_EQ(s.weak_text, (davud_kit::ui::Color{9, 9, 9, 9}));
  EXPECT_EQ(s.header_height, 26);
  EXPECT_EQ(s.close_others, "Close Other Panels in Group");
}

TEST(DockHeights, Validity) {
  // The outer parentheses keep the macro from splitting its argument at the commas inside the
  // braces. Both 0 and 1'000'000 lie inside the range, and negative zero counts as zero.
  EXPECT_TRUE((DockHeights{0, -0.0F, 1'000'000}.valid()));
  EXPECT_FALSE((DockHeights{1'000'001, 0, 0}.valid()));
  EXPECT_FALSE((DockHeights{-1, 0, 0}.valid()));
  EXPECT_FALSE((DockHeights{0, std::nanf(""), 0}.valid()));
}

TEST(PanelLimits, Validity) {
  EXPECT_TRUE((PanelLimits{}.valid()));
  // The least width of 50 is above the greatest width of 40.
  EXPECT_FALSE((PanelLimits{50, 0, 40, 100}.valid()));
  EXPECT_FALSE((PanelLimits{-1, 0, 40, 100}.valid()));
  EXPECT_FALSE((PanelLimits{0, 0, 2'000'000, 100}.valid()));
  EXPECT_FALSE((PanelLimits{0, 0, INFINITY, 100}.valid()));
}

}  // namespace style_test_detail
using namespace style_test_detail;

#include "imgui_harness.h"

namespace style_test_detail {

// The style follows the toolkit's colours, premultiplied by their alpha.
TEST(DockStyle, FromTheToolkitsStyle) {
  // ImGui::GetStyle needs a current context, so the harness has to be set up first and live to the
  // end of the test.
  kit_test::Headless h;
  ImGuiStyle& style = ImGui::GetStyle();
  style.Colors[ImGuiCol_Border] = ImVec4(1.0F, 0.0F, 0.0F, 1.0F);
  style.WindowBorderSize = 2.0F;
  style.FrameBorderSize = 0.0F;
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0.5F, 0.5F, 0.5F, 0.5F);
  style.Colors[ImGuiCol_TitleBg] = ImVec4(0.1F, 0.2F, 0.3F, 1.0F);
  style.Colors[ImGuiCol_FrameBgActive] = ImVec4(0.0F, 1.0F, 0.0F, 1.0F);
  style.Colors[ImGuiCol_Text] = ImVec4(1.0F, 1.0F, 1.0F, 1.0F);
  style.Colors[ImGuiCol_TextDisabled] = ImVec4(0.5F, 0.5F, 0.5F, 1.0F);
  style.Colors[ImGuiCol_NavCursor] = ImVec4(0.0F, 0.0F, 1.0F, 1.0F);
  style.Colors[ImGuiCol_PopupBg] = ImVec4(0.2F, 0.2F, 0.2F, 1.0F);
  // The colours are read at this call, so the edits to the ImGui style have to come before it.
  const DockStyle s = DockStyle::from_ui();
  using davud_kit::ui::Color;
  using davud_kit::ui::Stroke;
  struct Case {
    const char* name;
    Color got;
    Color expected;
  };
  // Body is 0.5 * 0.5 * 255 = 63.75, rounded to 64, with alpha 127.5 rounded to 128. The shade is
  // that fill times 0.6: 38.4 gives 38 and 76.8 gives 77.
  const Case cases[] = {
      {"border", s.border.color, {255, 0, 0, 255}},
      {"window stroke", s.window_stroke.color, {255, 0, 0, 255}},
      {"body", s.body_fill, {64, 64, 64, 128}},
      {"header", s.header_fill, {26, 51, 77, 255}},
      {"active", s.active_fill, {0, 255, 0, 255}},
      {"text", s.text, {255, 255, 255, 255}},
      {"weak text", s.weak_text, {128, 128, 128, 255}},
      {"accent", s.accent, {0, 0, 255, 255}},
      {"window", s.window_fill, {51, 51, 51, 255}},
      {"shade", s.shade, {38, 38, 38, 77}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
  // The frame border size was set to 0, yet the style's border keeps a width of 1. The window
  // stroke takes its 2 from the window border size.
  EXPECT_EQ(s.border.width, 1.0F);
  EXPECT_EQ(s.window_stroke.width, 2.0F);
  EXPECT_TRUE(s.valid());
}

}  // namespace style_test_detail
