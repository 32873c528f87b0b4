/*
 * Drives a combo box through simulated frames, and checks its choice of side and its button size
 * as plain functions. The fixtures hand out a closure that draws one frame from their own fields;
 * a test changes those fields between frames, then reads back the button response, the popup state
 * and what the closures recorded. Popup and class lookups need the id from the button response, so
 * a frame has to run before they are asked for.
 */
#include <gtest/gtest.h>

#include "davud/kit/combo/combo_box.h"
#include "imgui_harness.h"

namespace combo_test_detail {

using namespace davud_kit::combo;
using davud_kit::layout::Rect;

TEST(PopupSide, ChoosesTheSideWithRoomForTheLastHeight) {
  const Rect content{0, 0, 800, 600};
  const Alignment below = Alignment::below(false);
  const Alignment above = Alignment::above(false);
  struct Case {
    const char* name;
    std::optional<float> height;
    std::pair<float, float> anchor;
    Alignment chosen;
  };
  // With the button at 500 to 520 in a height of 600 there are 80 points below and 500 above: 60
  // fits below, 200 does not and goes above. When 400 fits on neither side, the list moves only
  // for strictly more room: at 290 to 310 both sides have 290, so it stays below, and at 200 to
  // 220 below has 380 against 200.
  const Case cases[] = {
      {"first opening: no size", std::nullopt, {500, 520}, below},
      {"fits below", 60.0F, {500, 520}, below},
      {"too tall below, more room above", 200.0F, {500, 520}, above},
      {"too tall both ways, equal room", 400.0F, {290, 310}, below},
      {"too tall both ways, less room above", 400.0F, {200, 220}, below},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_side(below, c.height, c.anchor, content), c.chosen) << c.name;
  }
  EXPECT_EQ(room(below, 500, 520, content), 80);
  EXPECT_EQ(room(above, 500, 520, content), 500);
  // An alignment that lies on neither side of the button is given the whole height of 600.
  EXPECT_EQ(room(Alignment{Align::Start, Align::Center, Align::Start, Align::Center}, 500, 520, content), 600);
  EXPECT_EQ(above.flipped(), below);
}

// Holds both the inputs of a frame (button_y, rows, the footer fields) and its records. The
// closure from run() captures the fixture itself, so a changed field takes effect on the next
// frame. Nothing here resets the records: built and max_range can only grow during a test.
struct ComboFixture : ::testing::Test {
  kit_test::Headless h;
  float button_y = 1000;
  std::size_t rows = 100'000;
  std::size_t built = 0;
  std::size_t max_range = 0;
  std::optional<std::size_t> picked;
  // Stays empty until a frame has run with the popup open, and keeps the last alignment after the
  // list closes.
  std::optional<Alignment> side;
  davud_kit::ui::Response button;
  float footer_extra = 0;
  bool with_footer = false;

  std::function<void()> run() {
    return [this] {
      ImGui::SetCursorScreenPos(ImVec2(100, button_y));
      auto combo = ComboBox::with(davud_kit::ui::derive(0, "rows")).value_text("row").min_width(160);
      auto [response, result] = combo.show<std::optional<int>>(h.kit(), [&](Menu& menu) -> std::optional<int> {
        // The row height of 18 passed here has to equal the height given to each Selectable below,
        // or the view would not match what is drawn.
        const auto r = menu.show_rows_with_header_footer<int, int>(
            [] { return 0; }, 18.0F, [this](const int&) { return rows; },
            [this](const int&, RowsView view) {
              // The view is half open, so last - first is the number of rows asked for in this
              // call.
              max_range = std::max(max_range, view.last - view.first);
              for (std::size_t i = view.first; i < view.last; ++i) {
                ++built;
                // The index in the text also gives each row its own ImGui id; equal labels would
                // collide.
                if (ImGui::Selectable(("row " + std::to_string(i)).c_str(), false, 0, ImVec2(0, 18))) picked = i;
              }
              return 0;
            },
            [this] {
              ImGui::Dummy(ImVec2(10, 20 + (with_footer ? footer_extra : 0)));
            });
        if (davud_kit::combo::popup_open(h.kit(), menu.id())) side = menu.alignment();
        return r;
      });
      button = response;
    };
  }
};

TEST_F(ComboFixture, AHundredThousandRowsBuildOnlyTheVisibleOnes) {
  h.frame(run());
  // The button starts at x 100 and is at least 160 wide, so 150 is well inside it.
  h.click(150, button_y + 8, run());
  h.frame(run());
  h.frame(run());
  ASSERT_TRUE(popup_open(h.kit(), popup_id(button.id)));
  EXPECT_GT(built, 0U);
  EXPECT_LE(max_range, 14U);  // at most 200 points of 18 + spacing, plus a partly shown row
  // No room below the button near the bottom of the window: the list opens above and stays there.
  ASSERT_TRUE(side);
  EXPECT_EQ(*side, Alignment::above(false));
  button_y = 300;
  h.frame(run());
  h.frame(run());
  EXPECT_EQ(*side, Alignment::above(false));
}

TEST_F(ComboFixture, RowsArePickedByClickAndByKeys) {
  button_y = 100;
  rows = 50;
  h.frame(run());
  h.click(150, button_y + 8, run());
  h.frame(run());
  ASSERT_TRUE(popup_open(h.kit(), popup_id(button.id)));
  EXPECT_EQ(*side, Alignment::below(false));
  // The third row: below the button, rows 18 + 4 apart after the window padding.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float first_row = button.rect.bottom + style.WindowPadding.y;
  // Row 2 starts two row steps below the first, 44 points with a spacing of 4, and the extra 9
  // aims at the middle of its 18 points.
  h.click(150, first_row + 2 * (18 + style.ItemSpacing.y) + 9, run());
  h.frame(run());
  EXPECT_EQ(picked, 2U);
  EXPECT_FALSE(popup_open(h.kit(), popup_id(button.id)));

  picked.reset();
  h.click(150, button_y + 8, run());
  h.frame(run());
  ASSERT_TRUE(popup_open(h.kit(), popup_id(button.id)));
  for (ImGuiKey key : {ImGuiKey_DownArrow, ImGuiKey_DownArrow, ImGuiKey_DownArrow, ImGuiKey_Enter}) {
    // Each key is lifted before the next press; without that the repeated DownArrow would be one
    // held key instead of three presses.
    h.key(run(), key);
    h.lift(run(), key);
  }
  ASSERT_TRUE(picked.has_value());
  // Only a lower bound: three steps down end on row 2 if the first lands on row 0, and further
  // down if a row already had the focus.
  EXPECT_GE(*picked, 2U);
}

TEST_F(ComboFixture, AFooterThatKeepsChangingIsRemeasuredAtMostTwice) {
  button_y = 100;
  with_footer = true;
  h.frame(run());
  h.click(150, button_y + 8, run());
  const auto list = popup_id(button.id);
  std::vector<bool> requests;
  for (int i = 0; i < 6; ++i) {
    footer_extra += 10;  // a change every frame
    h.frame(run());
    // A missing entry counts as no request.
    requests.push_back(h.kit().memory().get<bool>(remeasure_key(list)).value_or(false));
  }
  int in_a_row = 0;
  int most = 0;
  for (bool r : requests) {
    // Finds the longest run of frames in a row that asked for a new measurement: yes, yes, no, yes
    // counts 1, 2, 0, 1 and leaves most at 2.
    in_a_row = r ? in_a_row + 1 : 0;
    most = std::max(most, in_a_row);
  }
  EXPECT_GE(most, 1);
  EXPECT_LE(most, 2);
  // A stable footer clears the counter; small changes ask for nothing.
  h.frame(run());
  h.frame(run());
  // Cleared means that the entry is gone, not that it holds zero.
  EXPECT_FALSE(h.kit().memory().get<std::uint8_t>(remeasures_key(list)).has_value());
  // A quarter of a point is a real change, but too small to ask for a new measurement.
  footer_extra += 0.25F;
  h.frame(run());
  EXPECT_FALSE(h.kit().memory().get<bool>(remeasure_key(list)).value_or(false));
}

TEST_F(ComboFixture, AClickOnTheButtonWhileOpenClosesTheList) {
  button_y = 100;
  rows = 5;
  h.frame(run());
  h.click(150, button_y + 8, run());
  h.frame(run());
  ASSERT_TRUE(popup_open(h.kit(), popup_id(button.id)));
  // This press on the button is also a press outside the list. If it closed the list and then
  // counted as a fresh press on the button, the list would be open again at the check below.
  h.click(150, button_y + 8, run());
  h.frame(run());
  EXPECT_FALSE(popup_open(h.kit(), popup_id(button.id)));
}

// The combo-box class always, the open class only in frames that begin with
// the list open; a bare button never carries it.
TEST_F(ComboFixture, TheButtonCarriesTheOpenClassWhileItsListIsOpen) {
  using davud_kit::combo::classes_of;
  using davud_kit::combo::StyleClasses;
  button_y = 100;
  rows = 5;
  h.frame(run());
  EXPECT_EQ(classes_of(h.kit(), button.id), (StyleClasses{"combo-box"}));
  h.click(150, button_y + 8, run());
  // The frame of the click began with the list closed, so one more frame is needed before the open
  // class can appear.
  h.frame(run());
  ASSERT_TRUE(popup_open(h.kit(), popup_id(button.id)));
  EXPECT_EQ(classes_of(h.kit(), button.id), (StyleClasses{"combo-box", "combo-box-open"}));
  h.click(150, button_y + 8, run());
  h.frame(run());
  ASSERT_FALSE(popup_open(h.kit(), popup_id(button.id)));
  EXPECT_EQ(classes_of(h.kit(), button.id), (StyleClasses{"combo-box"}));

  davud_kit::ui::Response bare;
  auto plain = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    bare = ComboBox::with(davud_kit::ui::derive(0, "plain")).add_class("device").show_button(h.kit());
  };
  h.frame(plain);
  h.click(30, 18, plain);
  h.frame(plain);
  EXPECT_EQ(classes_of(h.kit(), bare.id), (StyleClasses{"combo-box", "device"}));
  // An id that was never drawn gives an empty set of classes, not an error.
  EXPECT_TRUE(classes_of(h.kit(), davud_kit::ui::derive(0, "never shown")).empty());
}

TEST_F(ComboFixture, AClosedListCallsNoClosure) {
  h.frame(run());
  h.frame(run());
  // The closures passed to show are the only writers of built and side, so their untouched
  // starting values show that neither the rows nor the menu body ran.
  EXPECT_EQ(built, 0U);
  EXPECT_FALSE(side.has_value());
}

}  // namespace combo_test_detail
using namespace combo_test_detail;

namespace combo_test_detail {

using davud_kit::ui::Role;

TEST(ComboBoxButton, LabelsAndAnnouncements) {
  kit_test::Headless h;
  struct Case {
    std::optional<std::string> label;
    bool label_node;
    bool labelled_by;
  };
  // The empty label tells the two flags apart: it still makes a label node, but the box does not
  // point to it as its label.
  const Case cases[] = {{std::nullopt, false, false}, {std::string(""), true, false}, {std::string("Rate"), true, true}};
  for (const auto& c : cases) {
    davud_kit::ui::Response r;
    h.frame([&] {
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      r = ComboBox::with(davud_kit::ui::derive(0, "rate"), c.label).value_text("").show_button(h.kit());
      const auto* box = h.kit().access().find(r.id);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->role, Role::ComboBox);
      EXPECT_EQ(box->value, "");
      EXPECT_EQ(box->labelled_by != 0, c.labelled_by);
      const bool has_label = std::any_of(h.kit().access().nodes().begin(), h.kit().access().nodes().end(),
                                         [](const auto& n) { return n.role == Role::Label; });
      EXPECT_EQ(has_label, c.label_node);
    });
    // An empty value: the button is as wide as its minimum width.
    EXPECT_FLOAT_EQ(r.rect.width(), 100);
  }
}

TEST(ComboBoxButton, ShowButtonNeverOpensAList) {
  kit_test::Headless h;
  davud_kit::ui::Response r;
  bool clicked = false;
  auto ui = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    r = ComboBox::with(davud_kit::ui::derive(0, "plain")).value_text("x").show_button(h.kit());
    // Gathered over all frames, because each frame overwrites r and a later one could hide the
    // click.
    clicked = clicked || r.clicked;
  };
  h.frame(ui);
  h.click(30, 18, ui);
  h.frame(ui);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(popup_open(h.kit(), popup_id(r.id)));
}

// from_label gives the same id for the same text, so two boxes with equal labels share one. with()
// takes an explicit id, which keeps them apart even when the label is the same.
TEST(ComboBoxButton, SameLabelSameId) {
  kit_test::Headless h;
  h.frame([&] {
    const auto a = ComboBox::from_label("Device").show_button(h.kit());
    const auto b = ComboBox::from_label("Device").show_button(h.kit());
    EXPECT_EQ(a.id, b.id);
    const auto c = ComboBox::with(davud_kit::ui::derive(0, "other"), "Device").show_button(h.kit());
    EXPECT_NE(a.id, c.id);
  });
}

}  // namespace combo_test_detail

namespace combo_test_detail {

// The button's width by wrap mode: grown to the text, or kept within the
// row's room with the text cut or wrapped there; never below the minimum.
TEST(ComboButtonSize, FollowsTheWrapMode) {
  struct Case {
    TextWrap wrap;
    float min_width, text, available;
    float width, room;
  };
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  // The width is the text plus 30, capped at the available room unless the mode is Extend, then
  // raised to the minimum; the text gets the width less 30. So 300 of text gives 330 when extended
  // and 150 with room for 120 when cut, while 20 gives 50, raised to 100. A minimum of 200 wins
  // over the available 150, a NaN minimum acts as 100, and infinite room cuts nothing.
  const Case cases[] = {
      {TextWrap::Extend, 100, 300, 150, 330, 300},   {TextWrap::Truncate, 100, 300, 150, 150, 120},
      {TextWrap::Wrap, 100, 300, 150, 150, 120},     {TextWrap::Truncate, 100, 20, 150, 100, 70},
      {TextWrap::Truncate, 200, 300, 150, 200, 170}, {TextWrap::Extend, nan, 20, 150, 100, 70},
      {TextWrap::Truncate, 100, 300, inf, 330, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.wrap) << " min " << c.min_width << " text " << c.text);
    const auto size = button_size(c.wrap, c.min_width, c.text, c.available, 30);
    EXPECT_FLOAT_EQ(size.width, c.width);
    EXPECT_FLOAT_EQ(size.text_room, c.room);
  }
}

// Which presses close an open list, by its close behaviour: a press away
// from it, a press on a row, a click on the combo button, Escape.
struct CloseFixture : ::testing::Test {
  kit_test::Headless h;
  CloseBehavior behavior = CloseBehavior::CloseOnClick;
  davud_kit::ui::Response button;
  int styled = 0;
  // Combined over all frames, so a single frame that ends with a deeper or shallower style stack
  // than it began with is not forgotten.
  bool balanced = true;

  std::function<void()> run() {
    return [this] {
      ImGui::SetCursorScreenPos(ImVec2(100, 100));
      const int vars = GImGui->StyleVarStack.Size;
      auto combo = ComboBox::with(davud_kit::ui::derive(0, "close")).value_text("x").min_width(160);
      combo.close_behavior(behavior).list_style([this] {
        ++styled;
        // Pushed with no pop here on purpose of the check: undoing it is left to the combo, and
        // balanced shows whether that happened.
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.9F);
      });
      auto [response, result] = combo.show<bool>(h.kit(), [](Menu& menu) {
        menu.show_ui([] { ImGui::Selectable("row", false, 0, ImVec2(0, 18)); });
        return true;
      });
      button = response;
      balanced = balanced && GImGui->StyleVarStack.Size == vars;
    };
  }
  bool open() { return popup_open(h.kit(), popup_id(button.id)); }
  // The first frame draws the button so that the click has something to hit; the two after it let
  // the list show before a test presses on a row.
  void open_list() {
    h.frame(run());
    h.click(150, 108, run());
    h.frame(run());
    h.frame(run());
  }
};

TEST_F(CloseFixture, EachBehaviourClosesOnItsOwnPresses) {
  enum Press { Away, Row, Button, Escape };
  struct Case {
    CloseBehavior behavior;
    Press press;
    bool stays_open;
  };
  // IgnoreClicks covers only presses away from the list and on its rows; the button and Escape
  // still close it.
  const Case cases[] = {
      {CloseBehavior::CloseOnClick, Away, false},        {CloseBehavior::CloseOnClick, Row, false},
      {CloseBehavior::CloseOnClickOutside, Away, false}, {CloseBehavior::CloseOnClickOutside, Row, true},
      {CloseBehavior::IgnoreClicks, Away, true},         {CloseBehavior::IgnoreClicks, Row, true},
      {CloseBehavior::IgnoreClicks, Button, false},      {CloseBehavior::IgnoreClicks, Escape, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.behavior) << " press " << c.press);
    behavior = c.behavior;
    // The cases share one fixture, so a list that the last case left open, as CloseOnClickOutside
    // with Row does, is closed with Escape before the next begins.
    for (int i = 0; i < 30; ++i) h.frame(run());
    if (open()) {
      h.key(run(), ImGuiKey_Escape);
      h.lift(run(), ImGuiKey_Escape);
    }
    ASSERT_FALSE(open());
    open_list();
    ASSERT_TRUE(open());
    // Opening the list has already run the modifier, so the count restarts to cover only the
    // frames from the press on.
    styled = 0;
    switch (c.press) {
      case Away: h.click(900, 700, run()); break;
      case Row: h.click(150, 130, run()); break;
      case Button: h.click(150, 108, run()); break;
      case Escape:
        h.key(run(), ImGuiKey_Escape);
        h.lift(run(), ImGuiKey_Escape);
        break;
    }
    h.frame(run());
    h.frame(run());
    EXPECT_EQ(open(), c.stays_open);
    // The list's style modifier runs while the list shows, and what it
    // pushed is popped again.
    if (c.stays_open) {
      // Not checked for a list that closed, which may not have been drawn since the reset.
      EXPECT_GT(styled, 0);
    }
    EXPECT_TRUE(balanced);
  }
}

}  // namespace combo_test_detail
