/*
 * Runs toggles, checkboxes, the clip light and the in-place name field frame by frame and checks
 * what they return and what they announce for accessibility. Each `ui` closure draws the widgets
 * once per frame while Frames queues pointer or key events, and turns their answers into flags,
 * counters or lists for the checks. Where a closure changes state after drawing its widget, the
 * announced node shows the new state one frame later.
 */
#include "davud/ui/widgets/toggles.h"

#include <gtest/gtest.h>

#include <array>

#include "widget_harness.h"

namespace toggles_test_detail {

using namespace davud_ui::widgets;
using davud_kit::ui::Role;

TEST(ToggleLook, LabelColourAndSizes) {
  const struct {
    Rgba on;
    bool white_label;
  } cases[] = {
      {opaque(255, 255, 0), false},  // 3 x 255 + 6 x 255 = 2295
      {opaque(200, 40, 40), true},   // 600 + 240 + 40 = 880
      {opaque(167, 0, 0), true},     // 501... far below
      {opaque(0, 250, 1), true},     // 1500 + 1 = 1501? 6 x 250 + 1 = 1501: not below
  };
  for (const auto& c : cases) {
    // Green counts six times, red three times and blue once; the label is white only below 1501.
    // The two checks after the loop pin that edge from both sides.
    const int weight = 3 * c.on.r + 6 * c.on.g + c.on.b;
    EXPECT_EQ(toggle_label_colour(c.on) == white, weight < 1501) << weight;
  }
  EXPECT_EQ(toggle_label_colour(opaque(0, 250, 1)) == white, false);
  EXPECT_EQ(toggle_label_colour(opaque(0, 250, 0)) == white, true);
  // These sizes fit a rule of 0.62 times the height: 16 gives 9.92, 10 would give 6.2 and is
  // raised to 8, and 30 would give 18.6 and is capped, at 13 or 12.
  const struct {
    float h, toggle, selector;
  } sizes[] = {{10, 8, 8}, {30, 13, 12}, {16, 9.92F, 9.92F}};
  for (const auto& s : sizes) {
    EXPECT_FLOAT_EQ(toggle_label_size(s.h), s.toggle);
    EXPECT_FLOAT_EQ(selector_text_size(s.h), s.selector);
  }
}

TEST(Toggles, ClickAndAccessibility) {
  widgets_test::Frames frames;
  int clicks = 0;
  bool on = false;
  auto ui = [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    if (text_toggle(frames.kit(), 30, 20, "M", on, opaque(200, 40, 40), "Mute").clicked) {
      ++clicks;
      on = !on;
    }
    ImGui::SetCursorScreenPos(ImVec2(60, 20));
    rec_toggle(frames.kit(), 20, 20, false, "Record arm");
    ImGui::SetCursorScreenPos(ImVec2(90, 20));
    icon_button(frames.kit(), 24, 24, "close", true, "Close it");
    ImGui::SetCursorScreenPos(ImVec2(120, 20));
    selector_box_named(frames.kit(), 80, 20, "Input 1", opaque(255, 255, 255), {"Input", "Input 1", "Choose"});
  };
  frames.click(35, 30, ui);
  EXPECT_EQ(clicks, 1);
  // The click flipped `on` after the toggle was drawn, so the node reports itself as selected only
  // in this extra frame.
  frames.frame(ui);
  const auto* mute = frames.find("Mute", Role::Button);
  ASSERT_NE(mute, nullptr);
  EXPECT_TRUE(mute->selected);
  EXPECT_EQ(mute->rect, (Rect{20, 20, 50, 40}));
  ASSERT_NE(frames.find("Record arm", Role::Button), nullptr);
  const auto* icon = frames.find("Close it", Role::Button);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->selected);
  const auto* selector = frames.find("Input", Role::ComboBox);
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->value, "Input 1");
}

// Four boxes share one label and are told apart by the pushed index. The second starts checked, so
// a sweep also meets a box that already has the carried state.
class Checkboxes : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  std::array<bool, 4> values{false, true, false, false};
  std::array<int, 4> changes{};
  std::function<void()> ui = [this] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    for (std::size_t i = 0; i < values.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (checkbox(frames.kit(), values[i], "Box").changed) ++changes[i];
      ImGui::PopID();
    }
  };
  std::vector<Rect> rects() {
    std::vector<Rect> out;
    frames.frame(ui);
    for (const auto& node : frames.kit().access().nodes()) {
      if (node.role == Role::CheckBox) out.push_back(node.rect);
    }
    return out;
  }
};

TEST_F(Checkboxes, ClickFlipsOnce) {
  const auto r = rects();
  frames.click(r[0].left + 5, r[0].center_y(), ui);
  EXPECT_TRUE(values[0]);
  EXPECT_EQ(changes[0], 1);
  EXPECT_EQ(changes[1] + changes[2] + changes[3], 0);
}

// Pressing on the first box turns it on, and dragging hands that same state to the others instead
// of flipping them. The second box is already on, so it stays on and reports no change.
TEST_F(Checkboxes, SweepCarriesTheFirstBoxesNewState) {
  const auto r = rects();
  ASSERT_EQ(r.size(), 4U);
  const float x = r[0].left + 5;
  frames.move(x, r[0].center_y());
  frames.frame(ui);
  frames.press(ui);
  for (float y = r[0].center_y() + 2; y <= r[3].center_y(); y += 3) {
    frames.move(x, y);
    frames.frame(ui);
  }
  frames.release(ui);
  EXPECT_EQ(values, (std::array<bool, 4>{true, true, true, true}));
  EXPECT_EQ(changes, (std::array<int, 4>{1, 0, 1, 1}));
  // After the release a pass over the boxes changes nothing.
  frames.move(x, r[1].center_y());
  frames.frame(ui);
  values[2] = false;
  frames.move(x, r[2].center_y());
  frames.frame(ui);
  EXPECT_FALSE(values[2]);
}

TEST(ClipLight, UnlitTakesNoClicks) {
  for (bool lit : {false, true}) {
    widgets_test::Frames frames;
    bool clicked = false;
    // The call stands left of ||, so the light is still drawn in frames after a click, while
    // `clicked` keeps an earlier hit.
    auto ui = [&] { clicked = clip_light_clicked(frames.kit(), {10, 10, 20, 13}, lit) || clicked; };
    frames.click(15, 11, ui);
    EXPECT_EQ(clicked, lit);
  }
}

// `start` is given to the field for one frame only and then reset, as a new text would ask it to
// open again. `names` collects the committed names because key() and click() run several frames
// and `last` keeps only the final answer.
class RenameInPlace : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  std::optional<std::string> start;
  InlineName last;
  std::vector<std::string> names;
  std::function<void()> ui = [this] {
    last = inline_name(frames.kit(), {20, 20, 200, 40}, 555, start, Family::Proportional, 13.0F, "Track name");
    start.reset();
    if (last.name) names.push_back(*last.name);
  };
};

TEST_F(RenameInPlace, CommitsAndAbandons) {
  const struct {
    const char* text;
    ImGuiKey key;
    std::optional<std::string> want;
  } cases[] = {
      {"Bass", ImGuiKey_Enter, "Bass"},
      {"  Lead vox \t", ImGuiKey_Enter, "Lead vox"},
      {"   ", ImGuiKey_Enter, std::nullopt},
      {"Drums", ImGuiKey_Escape, std::nullopt},
  };
  for (const auto& c : cases) {
    names.clear();
    start = c.text;
    frames.frame(ui);
    EXPECT_EQ(last.state, InlineName::State::Open) << c.text;
    frames.frame(ui);
    EXPECT_EQ(last.state, InlineName::State::Open) << c.text;
    frames.key(c.key, ui);
    if (c.want) {
      ASSERT_EQ(names.size(), 1U) << c.text;
      EXPECT_EQ(names[0], *c.want);
    } else {
      EXPECT_TRUE(names.empty()) << c.text;
    }
    frames.frame(ui);
    EXPECT_EQ(last.state, InlineName::State::Closed) << c.text;
  }
}

TEST_F(RenameInPlace, ClosedWithoutAStartText) {
  frames.frame(ui);
  EXPECT_EQ(last.state, InlineName::State::Closed);
  EXPECT_EQ(frames.find("Track name", Role::TextField), nullptr);
}

TEST_F(RenameInPlace, ClickingElsewhereCommits) {
  start = "Keys";
  frames.frame(ui);
  frames.frame(ui);
  // The point lies outside the field's rectangle. The text was never edited, yet it still counts
  // as a commit.
  frames.click(400, 400, ui);
  ASSERT_EQ(names.size(), 1U);
  EXPECT_EQ(names[0], "Keys");
}

}  // namespace toggles_test_detail
using namespace toggles_test_detail;

namespace toggles_test_detail {

// The child region runs from y = 10 to 46 and cuts off the second box. A sweep ending at 44 is on
// the visible part and sets the box; at 48 it is outside the region and must leave it alone.
TEST(CheckboxSweep, LeavesABoxOutsideTheClipAlone) {
  for (const bool reach_visible_part : {false, true}) {
    widgets_test::Frames frames;
    std::array<bool, 2> values{false, false};
    std::vector<Rect> rects;
    auto ui = [&] {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      ImGui::BeginChild("clipped", ImVec2(200, 36), ImGuiChildFlags_None, ImGuiWindowFlags_NoScrollbar);
      rects.clear();
      for (std::size_t i = 0; i < 2; ++i) {
        ImGui::PushID(static_cast<int>(i));
        const Response r = checkbox(frames.kit(), values[i], "Box");
        rects.push_back(r.rect);
        ImGui::PopID();
      }
      ImGui::EndChild();
    };
    frames.frame(ui);
    ASSERT_GT(rects[1].bottom, 46.0F);  // the second box reaches past the region's bottom
    const float x = rects[0].left + 5;
    frames.move(x, rects[0].center_y());
    frames.frame(ui);
    frames.press(ui);
    // This stop must not touch the second box yet, or both passes would set it.
    frames.move(x, rects[0].bottom + 1);
    frames.frame(ui);
    frames.move(x, reach_visible_part ? 44.0F : 48.0F);
    frames.frame(ui);
    frames.release(ui);
    EXPECT_TRUE(values[0]);
    EXPECT_EQ(values[1], reach_visible_part);
  }
}

}  // namespace toggles_test_detail
