/*
 * Checks the parts of the settings cards on two levels. Colours, heights and option lookup are
 * called directly with plain values, while rows, switches and keys are drawn through the frame
 * harness and found again by name and role. The fixture puts a card at (20, 20) in a region 540
 * wide, and the expected positions are worked out from those numbers. A frame has to be drawn
 * before a control can be found, and a click is then sent to the place where it was drawn.
 */
#include "davud/ui/cards/cards.h"

#include <gtest/gtest.h>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/sound_app.h"
#include "../widgets/widget_harness.h"

namespace cards_test {

using davud_kit::ui::Role;
using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;
namespace settings = davud_ui::settings;

TEST(SettingCards, SwitchTrackBlendsFromTranslucentWhiteToTheAccent) {
  const settings::Rgba accent{0x40, 0x34, 0xA0, 255};
  // The colours have their alpha multiplied in, so translucent white is {34, 34, 34, 34}. Half
  // way, each channel is the mean of both ends: red (34 + 64) / 2 = 49 and alpha (34 + 255) / 2 =
  // 144.5, rounded to 145.
  const struct {
    float t;
    bool hovered;
    settings::Rgba expected;
  } cases[] = {
      {0.0F, false, {34, 34, 34, 34}},
      {0.0F, true, {46, 46, 46, 46}},
      {1.0F, false, accent},
      {0.5F, false, {49, 43, 97, 145}},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::switch_track(accent, c.t, c.hovered), c.expected) << c.t;
}

TEST(SettingCards, KeyButtonBrightensWhenHoveredAndDimsWhenDisabled) {
  const settings::Rgba accent{0x40, 0x34, 0xA0, 255};
  // Hovering scales the lit colour by 1.12: 64 becomes 71.68, so 72. Disabling scales all four
  // channels by 0.45: 64 becomes 28.8, so 29. A disabled key ignores the pointer, since 18 * 0.45
  // gives the 8 of the last case while the hovered 32 would give 14.
  const struct {
    bool lit, hovered, enabled;
    settings::Rgba expected;
  } cases[] = {
      {true, false, true, accent},
      {true, true, true, {72, 58, 179, 255}},
      {true, true, false, {29, 23, 72, 115}},
      {false, false, true, {18, 18, 18, 18}},
      {false, true, true, {32, 32, 32, 32}},
      {false, true, false, {8, 8, 8, 8}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::key_fill(accent, c.lit, c.hovered, c.enabled), c.expected)
        << c.lit << c.hovered << c.enabled;
  }
}

TEST(SettingCards, ExplanationsWithoutTranslationAreDroppedOutsideEnglish) {
  const std::string_view missing = "A line nobody translated for the settings cards";
  // The language is process-wide; the test ends with it set to English.
  davud_ui::i18n::CURRENT = static_cast<std::uint8_t>(davud_ui::i18n::Lang::De);
  EXPECT_EQ(settings::shown_explanation(missing), "");
  davud_ui::i18n::CURRENT = static_cast<std::uint8_t>(davud_ui::i18n::Lang::En);
  EXPECT_EQ(settings::shown_explanation(missing), missing);
  // A row with an explanation is 46 high and one without is 36, so dropping an untranslated line
  // also makes its row lower.
  EXPECT_EQ(settings::row_height(settings::shown_explanation(missing)), 46.0F);
  EXPECT_EQ(settings::row_height(""), 36.0F);
}

TEST(SettingCards, CurrentOptionComparesTheEnglishLabels) {
  // The result is the position in this list. The label has to match exactly, including its case,
  // and no match gives no position instead of the first option.
  const std::vector<settings::Option> options{{"Dark", Json{{"mode", "dark"}}}, {"Light", Json{{"mode", "light"}}}};
  EXPECT_EQ(settings::current_option(options, "Light"), 1U);
  EXPECT_EQ(settings::current_option(options, "light"), std::nullopt);
  EXPECT_EQ(settings::current_option(options, ""), std::nullopt);
}

class CardRows : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // The returned function keeps a copy of the rows callback, but the callbacks in these tests
  // refer to local variables, so it must not be used after the test body ends.
  std::function<void()> in_region(std::function<void(settings::Card&)> rows) {
    return [this, rows] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      ImGui::BeginChild("page", ImVec2(540, 460));
      settings::card(frames.kit(), "", rows);
      // ImGui requires EndChild after BeginChild whatever BeginChild returned.
      ImGui::EndChild();
    };
  }
};

TEST_F(CardRows, RowsTakeTheirHeightAndASeparatorAboveAllButTheFirst) {
  auto ui = in_region([&](settings::Card& c) {
    c.row_said("One", "One", "", {});
    c.row_said("Two", "Two", "with a line", {});
    // A row with neither name nor explanation still counts as the third row, though it draws no
    // text.
    c.row_said("", "", "", {});
    EXPECT_EQ(c.rows(), 3);
  });
  frames.frame(ui);
  const auto* one = frames.find("One", Role::Label);
  const auto* two = frames.find("Two", Role::Label);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_FLOAT_EQ(one->rect.height(), 36.0F);
  EXPECT_FLOAT_EQ(two->rect.height(), 46.0F);
  EXPECT_FLOAT_EQ(one->rect.top, 20.0F + 3.0F) << "no separator above the first row";
  // The first row runs from 23 to 59, so the second starts at 60.
  EXPECT_FLOAT_EQ(two->rect.top, one->rect.bottom + 1.0F) << "a 1-point separator above the second";
  EXPECT_FLOAT_EQ(one->rect.left, 20.0F + 14.0F);
  EXPECT_EQ(frames.find("", Role::Label), nullptr) << "a row without a name draws no texts";
}

TEST_F(CardRows, ClickingASwitchRunsItsCommandWithTheOppositeValue) {
  auto ui = in_region([&](settings::Card& c) {
    // The value is read from the session again in each frame. The first click therefore sends true
    // and the second, seeing true, sends false.
    c.switch_row(app.core, "Loop record", "", app.engine.session().edit.loop_record, "options.loop_record");
  });
  frames.frame(ui);
  const auto* knob = frames.find("Loop record", Role::CheckBox);
  ASSERT_NE(knob, nullptr);
  EXPECT_FALSE(knob->checked);
  EXPECT_FLOAT_EQ(knob->rect.width(), 38.0F);
  // The right edge is 20 + 540 - 14 = 546, which puts the left edge of the 38 wide switch at 508.
  EXPECT_FLOAT_EQ(knob->rect.right, 20.0F + 540.0F - 14.0F) << "the control sits at the row's right edge";
  const float x = knob->rect.center_x();
  const float y = knob->rect.center_y();
  frames.click(x, y, ui);
  EXPECT_TRUE(app.engine.session().edit.loop_record);
  frames.click(x, y, ui);
  EXPECT_FALSE(app.engine.session().edit.loop_record);
}

TEST_F(CardRows, AKeyInADisabledAreaIgnoresClicks) {
  int clicks = 0;
  // Captured by reference, so changing it below takes effect in the next drawn frame. Both clicks
  // go to the same button, and this flag is the only difference between them.
  bool disabled = true;
  auto ui = in_region([&](settings::Card&) {
    ImGui::BeginDisabled(disabled);
    if (settings::key(frames.kit(), "Show Links", false).clicked) ++clicks;
    ImGui::EndDisabled();
  });
  frames.frame(ui);
  const auto* button = frames.find("Show Links", Role::Button);
  ASSERT_NE(button, nullptr);
  EXPECT_FLOAT_EQ(button->rect.height(), 28.0F);
  frames.click(button->rect.center_x(), button->rect.center_y(), ui);
  EXPECT_EQ(clicks, 0);
  disabled = false;
  frames.click(button->rect.center_x(), button->rect.center_y(), ui);
  EXPECT_EQ(clicks, 1);
}

}  // namespace cards_test
