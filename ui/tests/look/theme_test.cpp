// Theme words, the token sets and the colours computed from track colours,
// checked against worked examples.

#include <gtest/gtest.h>

#include <string>

#include <imgui.h>

#include "davud/json/value_codec.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"

namespace theme_test_detail {

namespace theme = davud_ui::theme;
using theme::Colour;
using theme::ThemeMode;
using theme::TrackColour;
using theme::TrackLook;

// Takes 0xRRGGBB. Each cast keeps just the low eight bits, so the shifts need no mask: 0x6278D3
// gives 0x62, 0x78 and 0xD3.
TrackColour track(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex)};
}
// The red part is passed without a mask, so `hex` has to stay within six digits. The tables write
// their expected colours as plain numbers and turn them into a Colour here.
Colour opaque(std::uint32_t hex) { return theme::rgba(hex >> 16, (hex >> 8) & 0xFF, hex & 0xFF); }

// Colours are compared as text so that a failed check prints a readable value. "+a" marks any
// alpha other than 255 but not which one, so a check that depends on the amount of alpha has to
// compare the Colour itself or its alpha.
std::string hex(Colour c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X%s", theme::red(c), theme::green(c), theme::blue(c),
                theme::alpha(c) == 255 ? "" : "+a");
  return text;
}
// Goes through rgba() so that a TrackColour and a Colour with the same parts give the same text.
std::string hex(TrackColour c) { return hex(theme::rgba(c.r, c.g, c.b)); }

// Sets the theme and look for one test and puts the start-up values back.
class InLook : public ::testing::Test {
protected:
  // The two flags are globals that outlive a test. GoogleTest calls this after a failed check too,
  // so the next test doesn't inherit a changed theme or look.
  void TearDown() override {
    theme::LIGHT_THEME = false;
    theme::VIVID_LOOK = true;
  }
  // Writes the flags directly, without theme::apply, so tests that only compute colours need no
  // ImGui context.
  static void use(bool light, bool vivid) {
    theme::LIGHT_THEME = light;
    theme::VIVID_LOOK = vivid;
  }
};

// Names typed by users are matched without regard to case and with blanks trimmed, including the
// wide blank U+3000. The two word lists are separate: "light" is a theme but not a track look.
TEST(ThemeWords, ParsingNamesFromUsers) {
  EXPECT_EQ(theme::parse_theme_mode(" Dark "), ThemeMode::Dark);
  EXPECT_EQ(theme::parse_theme_mode("SYSTEM"), ThemeMode::System);
  EXPECT_EQ(theme::parse_theme_mode("light"), ThemeMode::Light);
  EXPECT_EQ(theme::parse_theme_mode("auto"), std::nullopt);
  EXPECT_EQ(theme::parse_theme_mode(""), std::nullopt);
  EXPECT_EQ(theme::parse_track_look("Vivid"), TrackLook::Vivid);
  EXPECT_EQ(theme::parse_track_look("\u3000dark\t"), TrackLook::Dark);
  EXPECT_EQ(theme::parse_track_look("light"), std::nullopt);
}

// Stored settings are read more strictly than typed names: "Dark" is an error here, though
// parse_theme_mode takes it. A value may be a plain string or a map from the name to null.
TEST(ThemeWords, SettingsReading) {
  struct Case {
    std::string_view json, expected;
  };
  // Folds success and failure into one string so that a single table covers both. A value that was
  // read is written out again, which shows that the map form {"dark": null} comes back as the
  // plain string.
  auto outcome = [](std::string_view json) -> std::string {
    auto read = davud_json::from_value<ThemeMode>(nlohmann::ordered_json::parse(json));
    if (!read) return "error: " + read.error().text();
    return "ok: " + davud_json::to_value(*read).get<std::string>();
  };
  const Case cases[] = {
      {R"("system")", "ok: system"},
      {R"({"dark": null})", "ok: dark"},
      {R"("Dark")", "error: unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {R"(2)", "error: invalid type: integer `2`, expected string or map"},
      {R"({"dark": 0})", "error: invalid type: integer `0`, expected unit variant"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.json), c.expected) << c.json;
  auto look = davud_json::from_value<TrackLook>(nlohmann::ordered_json("vivid!"));
  // Has to stop the test on failure, because the next line reads the error.
  ASSERT_FALSE(look);
  EXPECT_EQ(look.error().text(), "unknown variant `vivid!`, expected `dark` or `vivid`");
}

TEST(Tokens, NamedPositionsAndBothSets) {
  struct Case {
    theme::Token token;
    std::uint32_t dark, light;
  };
  using theme::Token;
  const Case cases[] = {
      {Token::backdrop, 0x0E0F12, 0xB8BABE}, {Token::window, 0x1A1C21, 0xD8DADE},
      {Token::text, 0xE4E7EE, 0x18191C},     {Token::accent, 0x787EFF, 0x3E74B4},
      {Token::solo, 0xFACE40, 0xB29114},     {Token::header_selected, 0x242632, 0xB8C8E0},
      {Token::slot_mark, 0x969EB0, 0x5C5F66},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(theme::Tokens::dark()[c.token]), hex(opaque(c.dark)));
    EXPECT_EQ(hex(theme::Tokens::light()[c.token]), hex(opaque(c.light)));
  }
  // The translucent tokens are kept premultiplied.
  EXPECT_EQ(theme::Tokens::dark().at(13), theme::rgba(0x1A, 0x1C, 0x20, 0x1A));
  EXPECT_EQ(theme::alpha(theme::Tokens::light().at(42)), 0x54);
  // rgba() takes plain parts and multiplies them by alpha itself: 0xFF at alpha 0x80 is stored as
  // 0x80.
  EXPECT_EQ(theme::red(theme::rgba(0xFF, 0, 0, 0x80)), 0x80);
}

TEST_F(InLook, CurrentTokensFollowTheTheme) {
  use(true, true);
  EXPECT_EQ(theme::Tokens::current().colours, theme::Tokens::light().colours);
  use(false, true);
  EXPECT_EQ(theme::Tokens::current().colours, theme::Tokens::dark().colours);
}

// In the first two rows the hue stays: in 0x336699 green lies halfway between red and blue, and it
// still does in 0x237FDB (0x23, 0x7F, 0xDB). Greys, near-greys such as 0x808589 and the already
// full 0xFF0000 come back unchanged.
TEST(Vivid, FormulaAndPalette) {
  struct Case {
    std::uint32_t in, out;
  };
  const Case cases[] = {
      {0x804040, 0xD32A2A}, {0x336699, 0x237FDB}, {0x808080, 0x808080}, {0x808589, 0x808589},
      {0x6278D3, 0x527AFF}, {0xBE8191, 0xF4889C}, {0xFF0000, 0xFF0000},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(theme::vivid(track(c.in))), hex(track(c.out))) << std::hex << c.in;
  // The vivid colour stored with each palette entry has to agree with what vivid() returns for it,
  // so a change to either needs the other.
  for (const auto& entry : theme::palette()) EXPECT_EQ(theme::vivid(entry.colour), entry.vivid);
}

// In the vivid look the theme makes no difference. In the dark look it changes the body and the
// wave but not the accent, and the body_out colour equals the body.
TEST_F(InLook, ClipColoursByLookAndTheme) {
  struct Case {
    bool light, vivid;
    std::uint32_t body, accent, wave, body_out;
  };
  const Case cases[] = {
      {false, true, 0x4D72EF, 0x85A1FF, 0x0D142B, 0x7E9CFF},
      {true, true, 0x4D72EF, 0x85A1FF, 0x0D142B, 0x7E9CFF},
      {false, false, 0x212847, 0x586CBD, 0x98A7E2, 0x212847},
      {true, false, 0xA8B4E6, 0x586CBD, 0x1F2643, 0xA8B4E6},
  };
  for (const auto& c : cases) {
    use(c.light, c.vivid);
    auto colours = theme::clip_colors(track(0x6278D3));
    EXPECT_EQ(hex(colours.body), hex(opaque(c.body))) << c.light << c.vivid;
    EXPECT_EQ(hex(colours.accent), hex(opaque(c.accent))) << c.light << c.vivid;
    EXPECT_EQ(hex(colours.wave), hex(opaque(c.wave))) << c.light << c.vivid;
    EXPECT_EQ(hex(theme::clip_body_out(track(0x6278D3))), hex(opaque(c.body_out))) << c.light << c.vivid;
  }
}

TEST_F(InLook, InksAndContrast) {
  const Colour white = opaque(0xFFFFFF);
  use(false, true);
  // In the vivid look a bright clip gets dark ink with its alpha raised and capped: 100 becomes
  // 140, while 230 reaches 255. Light ink on a dark clip keeps the alpha it was given.
  EXPECT_EQ(theme::clip_ink(white, 255), theme::rgba(12, 12, 16, 255));
  EXPECT_EQ(theme::clip_ink(white, 230), theme::rgba(12, 12, 16, 255));
  EXPECT_EQ(theme::clip_ink(white, 100), theme::rgba(12, 12, 16, 140));
  EXPECT_EQ(theme::clip_ink(opaque(0x202020), 200), theme::rgba(255, 255, 255, 200));
  // With premultiplied colours, alpha 0 clears the other parts too, so the whole value is 0.
  EXPECT_EQ(theme::clip_ink(opaque(0x202020), 0), 0u);
  use(false, false);
  // The dark look uses white ink even on a white background.
  EXPECT_EQ(theme::clip_ink(white, 255), white);

  // The highest possible ratio, black against white: (1 + 0.05) / (0 + 0.05) = 21. Equal colours
  // give 1.
  EXPECT_NEAR(theme::contrast(white, opaque(0x000000)), 21.0f, 1e-3);
  EXPECT_NEAR(theme::contrast(opaque(0x777777), opaque(0x777777)), 1.0f, 1e-6);

  use(false, true);
  // The dark theme ignores the background here; the light theme below picks light or dark ink by
  // it.
  for (auto background : {0x000000u, 0xFFFFFFu, 0xFACE40u}) EXPECT_EQ(theme::name_ink(opaque(background)), opaque(0xCED1DA));
  use(true, true);
  EXPECT_EQ(theme::name_ink(opaque(0x101010)), opaque(0xCED1DA));
  EXPECT_EQ(theme::name_ink(opaque(0xF0F0F0)), opaque(0x232428));
}

// Without tint the header is a plain token: 0x1A1C21 is the dark set's window and 0x242632 its
// header_selected. The row with tint -2 gives that same 0x242632, so a negative tint acts as 0.
TEST_F(InLook, TrackBackgrounds) {
  struct Case {
    bool light, vivid, selected;
    float tint;
    std::uint32_t header, lane;
  };
  const Case cases[] = {
      {false, true, false, 0.5f, 0x293D7F, 0x1B2239},
      {false, true, true, 0.5f, 0x3E508C, 0x1E253D},
      {false, true, false, 0.0f, 0x1A1C21, 0x111216},
      {false, true, true, -2.0f, 0x242632, 0x15161B},
      {true, false, false, 0.0f, 0xD8DADE, 0xD2D4D8},
      {true, true, true, 0.0f, 0xB8C8E0, 0xCACCD0},
      {false, true, false, 7.0f, 0x293D7F, 0x1B2239},  // a tint above 1 acts as 1: header saturates
  };
  for (std::size_t i = 0; i + 1 < std::size(cases); ++i) {
    const auto& c = cases[i];
    use(c.light, c.vivid);
    auto rows = theme::track_backgrounds(track(0x6278D3), c.selected, c.tint);
    EXPECT_EQ(hex(rows.header), hex(opaque(c.header))) << i;
    EXPECT_EQ(hex(rows.lane), hex(opaque(c.lane))) << i;
  }
  use(false, true);
  // Compares two calls instead of fixed colours, so this check of the upper limit holds even if
  // the blending changes.
  auto over = theme::track_backgrounds(track(0x6278D3), false, 7.0f);
  auto one = theme::track_backgrounds(track(0x6278D3), false, 1.0f);
  EXPECT_EQ(over.header, one.header);
  EXPECT_EQ(over.lane, one.lane);
}

TEST_F(InLook, LookHeldPutsTheLookBack) {
  use(false, true);
  {
    theme::LookHeld held(theme::VIVID_LOOK);
    theme::set_track_look(TrackLook::Dark);
    EXPECT_FALSE(theme::is_vivid());
  }
  EXPECT_TRUE(theme::is_vivid());
}

TEST_F(InLook, ApplySetsTheFlagAndTheStyle) {
  ImGuiContext* context = ImGui::CreateContext();
  // In a context just created, System counts as dark.
  EXPECT_FALSE(theme::wants_light(*context, ThemeMode::System));
  EXPECT_TRUE(theme::wants_light(*context, ThemeMode::Light));
  theme::apply(*context, true);
  EXPECT_TRUE(theme::is_light());
  // GetStyle() reads the current context, and CreateContext() leaves an earlier one current if
  // there is one, so the new context is selected explicitly.
  ImGui::SetCurrentContext(context);
  const ImVec4 window = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  // ImGui keeps colour parts as floats from 0 to 1, so they are scaled back to 255 and compared
  // with a tolerance.
  EXPECT_NEAR(window.x * 255, 0xD8, 0.01);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 10.0f);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, 6.0f);
  theme::apply(*context, false);
  EXPECT_FALSE(theme::is_light());
  EXPECT_NEAR(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x * 255, 0x1A, 0.01);
  ImGui::DestroyContext(context);
}

TEST(ThemeFonts, RolesNameTheirFamilies) {
  ImGuiContext* context = ImGui::CreateContext();
  EXPECT_EQ(theme::bold(14).font, nullptr);  // nothing installed yet
  auto installed = davud_ui::fonts::install(*context, false);
  ImGui::SetCurrentContext(context);
  EXPECT_EQ(theme::bold(14).font, installed.family("bold"));
  EXPECT_EQ(theme::hand(20).font, installed.family("hand"));
  // The size is the same on both sides, so only the family can make the fonts differ.
  EXPECT_NE(theme::bold(14).font, theme::hand(14).font);
  EXPECT_FLOAT_EQ(theme::hand(20).size, 20.0f);
  ImGui::DestroyContext(context);
}

}  // namespace theme_test_detail
