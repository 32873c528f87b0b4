/*
 * Checks the rows a settings form is built from: the arithmetic of colours, columns and slider
 * values, then each row drawn in a child region and operated by click or key. A test draws one
 * frame first, finds the row by its accessible label and role, and aims its clicks with the
 * rectangle found there. The rows keep no value of their own: they change the caller's variable,
 * or return what was picked and leave storing it to the caller.
 */
#include "davud/ui/form/form.h"

#include <gtest/gtest.h>

#include "davud/ui/look/theme.h"
#include "widget_harness.h"

namespace form_test_detail {

using namespace davud_ui::form;
using davud_kit::ui::Role;
using davud_ui::widgets::opaque;

TEST(FormLook, FaceAndFactors) {
  davud_ui::theme::LIGHT_THEME = true;
  EXPECT_EQ(face(), opaque(218, 220, 224));
  davud_ui::theme::LIGHT_THEME = false;
  EXPECT_EQ(face(), opaque(37, 39, 44));
  // Only the colour channels are scaled, rounding half up: 51 * 0.5 = 25.5 gives 26, and alpha
  // stays 255.
  EXPECT_EQ(darken(opaque(100, 200, 51), 0.5F), opaque(50, 100, 26));
  // Here alpha fades with the channels, by 0.45: 100 becomes 45 and 255 becomes 115.
  EXPECT_EQ(faded(opaque(100, 200, 0)), (Rgba{45, 90, 0, 115}));
  // The label column is held to 110..190 points; 300 falls between the limits, at 126.
  const struct {
    float width, end;
  } cases[] = {{500, 190}, {200, 110}, {300, 126}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(label_column_end(0, c.width), c.end) << c.width;
  // The arguments are minimum, maximum, share of the track and decimals. The result is rounded to
  // those decimals, so 0.123456 with two gives 0.12. Equal limits give that one value whatever the
  // share.
  EXPECT_DOUBLE_EQ(slider_value(0, 10, 0.37, 1), 3.7);
  EXPECT_DOUBLE_EQ(slider_value(0, 1, 0.123456, 2), 0.12);
  EXPECT_DOUBLE_EQ(slider_value(-1, 1, 0.5, 0), 0);
  EXPECT_DOUBLE_EQ(slider_value(5, 5, 0.9, 3), 5);
}

class FormRows : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  const davud_kit::ui::AccessNode* node(std::string_view label, Role role) { return frames.find(label, role); }
  // Runs `row` in a 500-point wide region at (20, 20).
  std::function<void()> in_region(std::function<void()> row) {
    // The row is captured by value because the returned function runs on later frames, after
    // in_region has ended. The variables the row itself refers to must still outlive those frames.
    return [row] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      ImGui::BeginChild("form", ImVec2(500, 300));
      row();
      ImGui::EndChild();
    };
  }
};

TEST_F(FormRows, SliderClickKeysAndHeight) {
  double value = 0;
  auto ui = in_region([&] { slider(frames.kit(), value, 0, 10, "Gain", "", "gain", {"dB", 1}); });
  frames.frame(ui);
  const auto* s = node("gain", Role::Slider);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->rect.height(), 32.0F);
  // The track runs from the label column end + 8 to 90 points before the right edge.
  const float track_left = 20 + 190 + 8;
  const float track_right = 20 + 500 - 90;
  // The track is 218..430, so 37 % of it is x 296.44. The value is rounded to one decimal, which
  // is why 3.7 can be expected so closely despite the fraction of a point.
  frames.click(track_left + 0.37F * (track_right - track_left), s->rect.center_y(), ui);
  EXPECT_NEAR(value, 3.7, 1e-9);
  // The slider takes the arrow keys after the click. One press is one step of the last decimal
  // shown, here 0.1.
  frames.key(ImGuiKey_RightArrow, ui);
  EXPECT_NEAR(value, 3.8, 1e-9);
  value = 0;
  // Already at the minimum, so the step down has no effect.
  frames.key(ImGuiKey_LeftArrow, ui);
  EXPECT_EQ(value, 0);
  value = 42;  // out of range values come back clamped
  frames.frame(ui);
  EXPECT_EQ(value, 10);
}

TEST_F(FormRows, SliderWithDetailIsTaller) {
  double value = 0;
  frames.frame(in_region([&] { slider(frames.kit(), value, 0, 1, "Gain", "Before the meter", "gain", {"", 2}); }));
  ASSERT_NE(node("gain", Role::Slider), nullptr);
  EXPECT_FLOAT_EQ(node("gain", Role::Slider)->rect.height(), 44.0F);
}

TEST_F(FormRows, EmptyRangeSetsTheMinimum) {
  double value = 3;
  // With both limits at 2 the track has no length in value. Drawing alone brings the 3 back to 2,
  // and a click in the middle must not divide by the empty range.
  auto ui = in_region([&] { slider(frames.kit(), value, 2, 2, "Gain", "", "gain", {"", 0}); });
  frames.frame(ui);
  EXPECT_EQ(value, 2);
  const auto* s = node("gain", Role::Slider);
  frames.click(s->rect.center_x(), s->rect.center_y(), ui);
  EXPECT_EQ(value, 2);
}

TEST_F(FormRows, CounterSteps) {
  std::uint32_t value = 0;
  std::vector<bool> changes;
  auto ui = in_region([&] { changes.push_back(counter(frames.kit(), value, {0, 8}, "Voices", "", "voices")); });
  frames.frame(ui);
  const auto* minus = node("Fewer: voices", Role::Button);
  const auto* plus = node("More: voices", Role::Button);
  ASSERT_NE(minus, nullptr);
  ASSERT_NE(plus, nullptr);
  // Copied, so the clicks below do not depend on the nodes lasting through further frames.
  const Rect m = minus->rect, p = plus->rect;
  EXPECT_FLOAT_EQ(m.width(), 24.0F);
  changes.clear();
  frames.click(m.center_x(), m.center_y(), ui);
  // The value is unsigned: a step below 0 would wrap to a huge number instead of going negative,
  // so the button must do nothing at the lower limit.
  EXPECT_EQ(value, 0U);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), true), 0);
  frames.click(p.center_x(), p.center_y(), ui);
  EXPECT_EQ(value, 1U);
  // The click spans several frames, but only one of them may report a change, or a caller would
  // act twice.
  EXPECT_EQ(std::count(changes.begin(), changes.end(), true), 1);
  value = 8;
  frames.click(p.center_x(), p.center_y(), ui);
  EXPECT_EQ(value, 8U);
  // The value is part of the label's text, so it can be read without the picture.
  ASSERT_NE(node("voices: 8", Role::Label), nullptr);
}

TEST_F(FormRows, ChoicePicksOnlyAnotherSegment) {
  std::string current = "mono";
  std::vector<std::optional<std::string>> picks;
  const std::vector<std::pair<std::string, std::string_view>> options{{"mono", "Mono"}, {"stereo", "Stereo"}};
  auto ui = in_region([&] { picks.push_back(choice(frames.kit(), current, options)); });
  frames.frame(ui);
  const Rect mono = node("Mono", Role::Button)->rect;
  const Rect stereo = node("Stereo", Role::Button)->rect;
  EXPECT_TRUE(node("Mono", Role::Button)->selected);
  EXPECT_FLOAT_EQ(mono.height(), 22.0F);
  EXPECT_FLOAT_EQ(stereo.left, mono.right);
  picks.clear();
  frames.click(mono.center_x(), mono.center_y(), ui);
  // Every frame answered nullopt: a click on the segment already chosen is not a pick.
  EXPECT_EQ(std::count(picks.begin(), picks.end(), std::nullopt), static_cast<long>(picks.size()));
  picks.clear();
  frames.click(stereo.center_x(), stereo.center_y(), ui);
  std::vector<std::string> got;
  for (const auto& p : picks) {
    if (p) got.push_back(*p);
  }
  // current stays mono throughout, since the test never stores the pick, and still the click is
  // reported just once.
  EXPECT_EQ(got, (std::vector<std::string>{"stereo"}));
}

TEST_F(FormRows, SwitchFlipsUnlessDisabled) {
  for (bool disabled : {false, true}) {
    bool value = false;
    auto ui = in_region([&] {
      // Begin and End must be paired even when disabled is false, as ImGui pushes an entry either
      // way.
      ImGui::BeginDisabled(disabled);
      switch_row(frames.kit(), value, "Metronome", "Clicks while recording");
      ImGui::EndDisabled();
    });
    frames.frame(ui);
    const auto* row = node("Metronome", Role::CheckBox);
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row->rect.height(), 44.0F);
    // A disabled row is still announced, only marked as not enabled, and the click below must
    // leave its value alone.
    EXPECT_EQ(row->enabled, !disabled);
    frames.click(row->rect.right - 19, row->rect.center_y(), ui);
    EXPECT_EQ(value, !disabled);
  }
}

TEST_F(FormRows, ActionCardClicks) {
  int clicks = 0;
  auto ui = in_region([&] {
    // Counts frames that report a click, so a card answering on both press and release would give
    // 2.
    if (action(frames.kit(), "Open project", "From a folder", true).clicked) ++clicks;
  });
  frames.frame(ui);
  const auto* card = node("Open project", Role::Button);
  ASSERT_NE(card, nullptr);
  EXPECT_FLOAT_EQ(card->rect.height(), 44.0F);
  // The card fills the region's whole width, and a click at its centre is enough.
  EXPECT_FLOAT_EQ(card->rect.width(), 500.0F);
  frames.click(card->rect.center_x(), card->rect.center_y(), ui);
  EXPECT_EQ(clicks, 1);
}

}  // namespace form_test_detail
