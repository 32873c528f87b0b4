// The outside menu: where its popup opens and how big it is, and the anchor's
// side of it (open, close, the pick handed back) on a windowless toolkit.

#include "davud/ui/outside_menu/outside_menu.h"

#include <gtest/gtest.h>

#include <functional>

#include "../imgui_null_frame.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/outside_menu/anchor.h"

namespace outside_menu_test {

namespace om = davud_ui::outside_menu;
using om::Item;
using om::Rect;

Item row(std::string label, bool enabled = true, bool checked = false) { return Item{std::move(label), enabled, checked}; }
// A missing label is what makes an item a separator. The enabled flag it carries does not make it
// pickable, as the pick cases below show.
Item separator() { return Item{std::nullopt, true, false}; }

TEST(OutsideMenuPlace, RowsSizeAndCorners) {
  // A row is 24 high and a separator 9, so these items come to 24 + 9 + 24 = 57.
  const std::vector<Item> three = {row("A"), separator(), row("B")};
  EXPECT_EQ(om::rows_height(three), 57.0F);
  EXPECT_EQ(om::rows_height({}), 0.0F);

  // A menu below its anchor starts at the anchor's left edge, 2 under its bottom: 220 + 2 = 222.
  const Rect anchor{100.0F, 200.0F, 180.0F, 220.0F};
  EXPECT_EQ(om::below_corner(anchor), (om::Point{100.0F, 222.0F}));
  struct Case {
    const char* name;
    std::vector<Item> items;
    float y;
  };
  // Centre 210, less 12, less the rows above the checked one, less 4.
  const std::vector<Case> cases = {
      {"nothing checked", {row("A"), row("B"), row("C")}, 194.0F},
      {"first checked", {row("A", true, true), row("B")}, 194.0F},
      {"third checked", {row("A"), row("B"), row("C", true, true)}, 146.0F},
      {"a separator above", {row("A"), separator(), row("C", true, true)}, 161.0F},
  };
  // A menu beside its anchor overlaps it by 4, so x stays at 180 - 4 = 176 and only y moves, to
  // bring the checked row level with the anchor's centre. With a separator above, y is 210 - 12 -
  // (24 + 9) - 4 = 161.
  for (const auto& c : cases) EXPECT_EQ(om::beside_corner(anchor, c.items), (om::Point{176.0F, c.y})) << c.name;

  om::Open open;
  open.items = {row("A")};
  open.min_width = 40.0F;
  // One row of 24 plus 8 around it gives 32. The width is 96 although the minimum asked for is 40,
  // so a short label does not shrink the popup to that minimum.
  EXPECT_EQ(om::popup_size(open), (om::Point{96.0F, 32.0F}));
  open.items.assign(40, row("Row"));  // 960 high: the rows scroll
  // Now the minimum asked for is the larger one and wins. The height stops at 628 instead of
  // growing to 960 + 8.
  open.min_width = 200.0F;
  EXPECT_EQ(om::popup_size(open), (om::Point{200.0F, 628.0F}));
}

TEST(OutsideMenuPlace, KeptWithinTheWindowsBounds) {
  om::Open open;
  // Neither rectangle holds the other: this one reaches up to y 0, the main one down to y 600. The
  // expected corners need both limits, so the popup may use the whole range from 0 to 600.
  open.window = Rect{0.0F, 0.0F, 400.0F, 300.0F};
  const Rect main{0.0F, 100.0F, 800.0F, 600.0F};
  struct Case {
    const char* name;
    om::Placement placement;
    om::Point corner;
    float anchor_top;
    float height;
    om::Point placed;
  };
  // In the second case 550 + 200 passes 600, so the popup flips above the anchor, 2 clear of its
  // top: 530 - 2 - 200 = 328. In the third, 150 - 2 - 400 gives -252, which is held at 0. A popup
  // beside its anchor slides instead of flipping: 600 - 200 = 400.
  const std::vector<Case> cases = {
      {"below, fits", om::Placement::Below, {10, 100}, 80, 200, {10, 100}},
      {"below, too near the bottom: above", om::Placement::Below, {10, 550}, 530, 200, {10, 328}},
      {"above, but never over the top", om::Placement::Below, {10, 550}, 150, 400, {10, 0}},
      {"beside, clamped to the bottom", om::Placement::Beside, {10, 500}, 0, 200, {10, 400}},
      {"beside, clamped to the top", om::Placement::Beside, {10, -50}, 0, 200, {10, 0}},
  };
  for (const auto& c : cases) {
    open.placement = c.placement;
    open.corner = c.corner;
    open.anchor_top = c.anchor_top;
    EXPECT_EQ(om::placed_corner(open, c.height, main), c.placed) << c.name;
  }
  // Without known windows the corner stands.
  open.window.reset();
  // Placement and corner are still those of the last case, whose y of -50 was pulled to 0 in the
  // loop. Now it comes back unchanged, although the main rectangle is still passed in.
  EXPECT_EQ(om::placed_corner(open, 200, main), (om::Point{10, -50}));
}

TEST(OutsideMenuPlace, ClosesBeforeDrawingOnAStaleAnchorEscapeOrAPressOffTheAnchor) {
  om::Open open;
  open.anchor_rect = Rect{100.0F, 100.0F, 200.0F, 120.0F};
  struct Case {
    const char* name;
    std::optional<std::uint64_t> seen;
    bool escape;
    bool pressed;
    om::Point pointer;
    bool closes;
  };
  // The pass is 10 throughout.
  const std::vector<Case> cases = {
      {"offered in this pass", 10, false, false, {0, 0}, false},
      {"offered in the previous pass", 9, false, false, {0, 0}, false},
      {"not offered since the pass before", 8, false, false, {0, 0}, true},
      {"never offered", std::nullopt, false, false, {0, 0}, true},
      {"Escape", 10, true, false, {150, 110}, true},
      {"a press off the anchor", 10, false, true, {20, 20}, true},
      {"a press on the anchor: its click decides", 10, false, true, {150, 110}, false},
      {"a press at the anchor's right edge is off it", 10, false, true, {200, 110}, true},
  };
  for (const auto& c : cases) {
    // The seen mark may lag the current pass by one: 9 still holds the menu open at pass 10, 8
    // does not. A press on the anchor has to leave the menu open here, because closing it on the
    // press would let the click that follows open it again.
    const om::FrameInput input{c.seen, 10, c.escape, c.pressed, c.pointer};
    EXPECT_EQ(om::closes_before_drawing(open, input), c.closes) << c.name;
  }
}

class OutsideMenuAnchor : public testing::Test {
 protected:
  // Runs one frame in which a hand-filled anchor offers its menu, and returns what the anchor got
  // back. A click therefore needs no pointer events. The function does not call om::show, so a
  // test can inspect the stored menu before the popup pass acts on it.
  om::Picked frame(bool clicked, std::vector<Item> items, bool field = false) {
    om::Picked picked;
    frames.frame(nullptr, nullptr, [&] {
      davud_kit::ui::Response anchor;
      anchor.id = 77;
      anchor.rect = Rect{10.0F, 10.0F, 60.0F, 30.0F};
      anchor.clicked = clicked;
      if (field) {
        // A choice list takes plain labels and an index, here 1, and sets the check mark itself.
        // The enabled and checked flags of the items passed in are dropped on this path.
        std::vector<std::string> labels;
        for (const auto& item : items) labels.push_back(item.label.value_or(""));
        picked = om::field_as_written(kit, anchor, labels, 1);
      } else {
        picked = om::menu(kit, anchor, std::move(items), 0.0F);
      }
    });
    return picked;
  }
  // Reads the state that the anchor's side and the popup share through the toolkit's memory. An
  // empty result means that no menu is open.
  std::optional<om::Open> open() { return kit.memory().get<om::Open>(om::open_id()); }

  // Must stay ahead of the kit, which keeps a pointer to this object's context: members are built
  // in declaration order and destroyed in reverse.
  davud_ui::testing::NullFrames frames;
  om::Kit kit{&frames.context()};
};

TEST_F(OutsideMenuAnchor, AClickOpensASecondClosesAndAPickComesBackOnce) {
  const std::vector<Item> items = {row("Copy"), separator(), row("Paste", false), row("Delete")};
  EXPECT_EQ(frame(false, items), om::Picked{});
  EXPECT_FALSE(open());
  EXPECT_EQ(frame(true, items), om::Picked{});
  ASSERT_TRUE(open());
  EXPECT_EQ(open()->anchor, 77U);
  EXPECT_EQ(open()->placement, om::Placement::Below);
  // The anchor's bottom at 30 plus the gap of 2.
  EXPECT_EQ(open()->corner, (om::Point{10.0F, 32.0F}));
  EXPECT_EQ(open()->items, items);

  struct Case {
    const char* name;
    std::size_t index;
    bool picked;
  };
  const std::vector<Case> cases = {
      {"an enabled row", 3, true},
      {"a disabled row", 2, false},
      {"a separator", 1, false},
      {"beyond the items", 9, false},
  };
  for (const auto& c : cases) {
    // Leaves a pick under the anchor's id, where the anchor looks for it. The menu stays open
    // through the whole loop, which is why the click after the loop closes it instead of opening
    // it.
    kit.memory().insert(davud_kit::ui::Id{77}, om::Pick{c.index});
    // A refused pick still reports its index, with the flag false, and is used up just like an
    // accepted one.
    EXPECT_EQ(frame(false, items), (om::Picked{c.picked, c.index})) << c.name;
    // Taken: the next frame has nothing.
    EXPECT_EQ(frame(false, items), om::Picked{}) << c.name;
  }
  EXPECT_EQ(frame(true, items), om::Picked{});
  EXPECT_FALSE(open()) << "a second click closes the menu";
}

TEST_F(OutsideMenuAnchor, APickReachesTheAnchorAfterItsMenuClosed) {
  const std::vector<Item> items = {row("Copy"), separator(), row("Paste", false), row("Delete")};
  struct Case {
    const char* name;
    std::size_t index;
    bool picked;
  };
  const std::vector<Case> cases = {
      {"an enabled row", 3, true},
      {"a disabled row", 2, false},
      {"a separator", 1, false},
  };
  for (const auto& c : cases) {
    (void)frame(true, items);
    ASSERT_TRUE(open()) << c.name;
    // What the popup does on a pick: the index under the anchor's id, then the menu closes.
    kit.memory().insert(davud_kit::ui::Id{77}, om::Pick{c.index});
    // With the stored menu gone, the answer has to come from the pick and the items offered in the
    // next frame.
    om::close(kit);
    EXPECT_EQ(frame(false, items), (om::Picked{c.picked, c.index})) << c.name;
    EXPECT_EQ(frame(false, items), om::Picked{}) << c.name << ": answered once";
    EXPECT_FALSE(open()) << c.name;
  }
  // A pick judged against the rows offered now: a list that shrank has no such row.
  (void)frame(true, items);
  kit.memory().insert(davud_kit::ui::Id{77}, om::Pick{3});
  om::close(kit);
  EXPECT_EQ(frame(false, {row("Copy")}), (om::Picked{false, 3}));
}

TEST_F(OutsideMenuAnchor, OpeningAndClosingAskForTheNextFrame) {
  // Runs the popup pass in a frame of its own and returns whether it asked for another frame.
  const auto repaint = [&] {
    bool wanted = false;
    frames.frame(nullptr, nullptr, [&] { wanted = om::show(kit); });
    return wanted;
  };
  EXPECT_FALSE(repaint()) << "nothing open, nothing asked";
  (void)frame(true, {row("A")});
  // This single pass finds the menu the click opened and also closes it, so it asks for a frame to
  // follow. The pass after it finds nothing and asks for nothing.
  EXPECT_TRUE(repaint()) << "the click that opened the menu";
  EXPECT_FALSE(open()) << "this toolkit has no OS windows: closed";
  EXPECT_FALSE(repaint());
}

TEST_F(OutsideMenuAnchor, AChoiceListOpensBesideWithItsChoiceChecked) {
  EXPECT_EQ(frame(true, {row("Mono"), row("Stereo"), row("5.1")}, true), om::Picked{});
  ASSERT_TRUE(open());
  EXPECT_EQ(open()->placement, om::Placement::Beside);
  // Index 1, passed by the fixture for a choice list, has become the check mark on "Stereo".
  EXPECT_TRUE(open()->items[1].checked);
  EXPECT_FALSE(open()->items[0].checked);
  EXPECT_GE(open()->min_width, 58.0F);  // the anchor's width plus 8 at least
}

TEST_F(OutsideMenuAnchor, AFieldShowsItsLabelsTranslatedAndAFieldAsWrittenAsTheyAre) {
  // The language is shared beyond this fixture. The exchange sets German and hands back the former
  // value, which is restored at the end so that later tests run in it.
  const std::uint8_t before = davud_ui::i18n::CURRENT.exchange(static_cast<std::uint8_t>(davud_ui::i18n::Lang::De));
  struct Case {
    const char* name;
    bool translated;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"field", true, {"Abbrechen", "Speichern"}},
      {"field as written", false, {"Cancel", "Save"}},
  };
  for (const auto& c : cases) {
    // Both cases click anchor 78, and a click on an anchor whose menu is open closes that menu.
    // The first case's menu has to go before the second case clicks.
    om::close(kit);
    frames.frame(nullptr, nullptr, [&] {
      davud_kit::ui::Response anchor;
      anchor.id = 78;
      anchor.rect = Rect{10.0F, 10.0F, 60.0F, 30.0F};
      anchor.clicked = true;
      const std::vector<std::string> labels = {"Cancel", "Save"};
      (void)(c.translated ? om::field(kit, anchor, labels, 0) : om::field_as_written(kit, anchor, labels, 0));
    });
    const auto menu = open();
    ASSERT_TRUE(menu) << c.name;
    std::vector<std::string> shown;
    for (const auto& item : menu->items) shown.push_back(item.label.value_or(""));
    EXPECT_EQ(shown, c.shown) << c.name;
  }
  davud_ui::i18n::CURRENT = before;
}

TEST_F(OutsideMenuAnchor, AMenuWhoseAnchorIsGoneOrThatCannotHaveAWindowCloses) {
  (void)frame(true, {row("A")});
  ASSERT_TRUE(open());
  // This toolkit opens no OS windows: the popup closes rather than be cut short.
  frames.frame(nullptr, nullptr, [&] { om::show(kit); });
  EXPECT_FALSE(open());
  // A menu with no items closes too.
  kit.memory().insert(om::open_id(), om::Open{});
  frames.frame(nullptr, nullptr, [&] { om::show(kit); });
  EXPECT_FALSE(open());
  EXPECT_NE(om::open_id(), 0U);
  EXPECT_NE(om::pick_id(), om::seen_id());
}

// Gestures through the toolkit's event queue on a real button in a window.
class OutsideMenuGestures : public testing::Test {
 protected:
  void SetUp() override {
    // A windowless toolkit has no platform backend to fill these in, and ImGui expects a positive
    // frame time. The display also has to hold the 400 by 300 panel drawn below.
    frames.io().DisplaySize = ImVec2(800, 600);
    frames.io().DeltaTime = 1.0F / 60.0F;
  }
  // One frame: the anchor drawn (when `drawn`) and offered, then the popup pass.
  om::Picked frame(const std::function<void(ImGuiIO&)>& input = {}, bool drawn = true) {
    om::Picked picked;
    frames.frame([&] { if (input) input(frames.io()); }, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 300));
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
      // When the box is left out the panel is still drawn, but the menu is not offered, as happens
      // when a window stops showing one of its controls.
      if (drawn) {
        ImGui::SetCursorScreenPos(ImVec2(50, 40));
        const auto anchor = om::choice_box(kit, "##kind", "Kind", "Stereo", 120.0F);
        // Kept for the clicks and checks, as the box's rectangle is known only after it has been
        // laid out.
        anchor_rect = anchor.rect;
        picked = om::field_as_written(kit, anchor, {"Mono", "Stereo", "5.1"}, 1);
      }
      ImGui::End();
    });
    return picked;
  }
  // A click takes three frames, because ImGui's button must be hovered when the press arrives and
  // still hovered at the release. What the anchor returns in these frames is dropped, so no pick
  // should be waiting when this is called.
  void click_at(float x, float y) {
    frame([&](ImGuiIO& io) { io.AddMousePosEvent(x, y); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  }
  void click_anchor() { click_at(anchor_rect.center_x(), anchor_rect.center_y()); }
  std::optional<om::Open> open() { return kit.memory().get<om::Open>(om::open_id()); }

  davud_ui::testing::NullFrames frames;
  om::Kit kit{&frames.context()};
  Rect anchor_rect{};
};

TEST_F(OutsideMenuGestures, ClickOpensSecondClickClosesAPressElsewhereCloses) {
  // Draws the box once to fill anchor_rect; without it click_anchor would aim at the centre of an
  // empty rectangle, not at the box.
  frame();
  click_anchor();
  ASSERT_TRUE(open()) << "a click on the box opens its list";
  EXPECT_EQ(open()->placement, om::Placement::Beside);
  EXPECT_EQ(open()->anchor_rect, anchor_rect);
  // Beside the box, the checked second row level with it: centre - 12 - 24 - 4.
  EXPECT_EQ(open()->corner, (om::Point{anchor_rect.right - 4.0F, anchor_rect.center_y() - 40.0F}));
  EXPECT_GE(open()->min_width, anchor_rect.width() + 8.0F);
  click_anchor();
  EXPECT_FALSE(open()) << "the second click closes it";

  click_anchor();
  ASSERT_TRUE(open());
  // This point is inside the panel but off the box.
  click_at(300.0F, 250.0F);
  EXPECT_FALSE(open()) << "a press elsewhere in the anchor's window";
}

TEST_F(OutsideMenuGestures, APickIsAnsweredOnceOnTheNextFrameAndAGoneAnchorClosesTheMenu) {
  frame();
  click_anchor();
  ASSERT_TRUE(open());
  kit.memory().insert(open()->anchor, om::Pick{2});
  om::close(kit);
  EXPECT_EQ(frame(), (om::Picked{true, 2}));
  EXPECT_EQ(frame(), om::Picked{});

  click_anchor();
  ASSERT_TRUE(open());
  // The anchor's window stops drawing it: no seen mark for this pass.
  frame({}, false);
  frame({}, false);
  ASSERT_TRUE(open()) << "the anchor side alone never closes a menu it does not see";
  // The pass is set one ahead, as the coming pass would see it. The mark dates from before the two
  // frames without the box, so it is too old to keep the menu open even with no Escape and no
  // press.
  om::FrameInput input{kit.memory().get<std::uint64_t>(om::seen_id()), kit.pass() + 1, false, false, {}};
  EXPECT_TRUE(om::closes_before_drawing(*open(), input));
}

}  // namespace outside_menu_test
