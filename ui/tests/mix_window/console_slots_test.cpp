// A strip's insert and instrument slots driven through the toolkit's event
// queue against a real engine: the picker opened by a click, a search and a
// pick, a pick in the tree, moving and copying an insert by drag and drop,
// Command-click bypass, the Bypass and Remove menu and the window toggle.
// Each gesture is its one named undo step.

#include <gtest/gtest.h>

#include "console_fixture.h"
#include "davud/ui/mix_window/module_picker.h"
#include "davud/ui/mix_window/plugin_menu.h"

namespace console_slots_test {

using davud_kit::ui::Role;
using davud_ui::WindowKey;
namespace picker = davud_ui::mix_window::module_picker;
namespace plugin_menu = davud_ui::mix_window::plugin_menu;

class ConsoleSlots : public console_fixture::Console {
 protected:
  void SetUp() override {
    ImGui::GetIO().DisplaySize = ImVec2(1400.0F, 1000.0F);
    vox_ = add("Vox", "audio", "mono");
  }
  std::string plugin_at(std::size_t slot) {
    const auto& inserts = track(vox_).mixer.inserts;
    return slot < inserts.size() && inserts[slot] ? inserts[slot]->plugin : std::string();
  }
  bool bypassed(std::size_t slot) {
    const auto& inserts = track(vox_).mixer.inserts;
    return slot < inserts.size() && inserts[slot] && inserts[slot]->bypass;
  }
  void put(std::size_t slot, std::string_view plugin) {
    ASSERT_TRUE(app_.run("mix.insert", {{"track", vox_.value}, {"slot", slot}, {"plugin", plugin}}).has_value());
  }
  ImVec2 slot(std::size_t n) {
    const auto r = find("Insert " + std::to_string(n + 1) + " for Vox", Role::Button);
    EXPECT_TRUE(r) << "insert " << n;
    return r ? ImVec2(r->left + r->width() * 0.7F, r->center_y()) : ImVec2();
  }
  void right_click(ImVec2 at) {
    move(at.x, at.y);
    frame();
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, true); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, false); });
    frame();
  }
  std::optional<picker::OpenView> open() { return picker::open_view(*app_.gui_context); }

  davud_model::TrackId vox_;
};

TEST_F(ConsoleSlots, ClickOpensThePickerBelowTheSlotAndAgainClosesIt) {
  frame();
  const auto at = slot(1);
  click(at);
  frame();
  const auto view = open();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->target, (picker::PickerTarget{picker::InsertTarget{vox_, 1}}));
  EXPECT_TRUE(view->path.empty());
  const auto r = find("Insert 2 for Vox", Role::Button);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(view->position.y, r->bottom + 2.0F);
  EXPECT_FLOAT_EQ(view->size.width, 403.0F);
  click(slot(1));
  frame();
  EXPECT_FALSE(open());
}

TEST_F(ConsoleSlots, SearchAndPickIsOneInsertStepAndOpensTheWindow) {
  frame();
  const std::size_t before = steps();
  click(slot(0));
  frame();
  type("room");
  frame();
  const auto rows = plugin_menu::search_rows("room", false, davud_ui::house::plugins(), std::nullopt);
  ASSERT_FALSE(rows.empty());
  const auto row = find(rows[0].label, Role::Button);
  ASSERT_TRUE(row) << rows[0].label;
  click(centre(*row));
  frame();
  EXPECT_EQ(plugin_at(0), rows[0].id);
  EXPECT_EQ(steps(), before + 1);
  EXPECT_FALSE(open());
  frame();
  EXPECT_NE(std::find(app_.state.plugin_windows.begin(), app_.state.plugin_windows.end(), WindowKey{vox_.value, 0}),
            app_.state.plugin_windows.end());
}

TEST_F(ConsoleSlots, EnterTakesTheHighlightedSearchRow) {
  frame();
  click(slot(2));
  frame();
  type("reverb");
  key(ImGuiKey_DownArrow);
  const auto rows = plugin_menu::search_rows("reverb", false, davud_ui::house::plugins(), std::nullopt);
  ASSERT_GE(rows.size(), 2U);
  key(ImGuiKey_Enter);
  frame();
  EXPECT_EQ(plugin_at(2), rows[1].id);
}

TEST_F(ConsoleSlots, ReopenedPickerStartsWithAnEmptySearch) {
  frame();
  click(slot(0));
  frame();
  type("zzz");
  frame();
  key(ImGuiKey_Escape);
  frame();
  EXPECT_FALSE(open());
  click(slot(0));
  frame();
  frame();
  // The tree shows again: its category rows are there.
  EXPECT_TRUE(find("EQ", Role::Button));
}

TEST_F(ConsoleSlots, TreePickThroughACategory) {
  frame();
  const std::size_t before = steps();
  click(slot(3));
  frame();
  const auto eq = find("EQ", Role::Button);
  ASSERT_TRUE(eq);
  click(centre(*eq));
  frame();
  ASSERT_TRUE(open());
  ASSERT_EQ(open()->path.size(), 1U);
  const auto info = plugin_menu::plugin_info("eq_7band");
  ASSERT_TRUE(info);
  const auto row = find(info->name, Role::Button);
  ASSERT_TRUE(row);
  click(centre(*row));
  frame();
  EXPECT_EQ(plugin_at(3), "eq_7band");
  EXPECT_EQ(steps(), before + 1);
  EXPECT_FALSE(open());
}

TEST_F(ConsoleSlots, DragMovesAndCommandDragCopies) {
  put(0, "eq_7band");
  frame();
  std::size_t before = steps();
  const auto from = slot(0);
  const auto to = slot(2);
  drag(from, ImVec2(to.x - from.x, to.y - from.y), 6);
  frame();
  EXPECT_EQ(plugin_at(0), "");
  EXPECT_EQ(plugin_at(2), "eq_7band");
  EXPECT_EQ(steps(), before + 1);

  before = steps();
  with_key(ImGuiMod_Ctrl, [&] {
    const auto a = slot(2);
    const auto b = slot(4);
    drag(a, ImVec2(b.x - a.x, b.y - a.y), 6);
  });
  frame();
  EXPECT_EQ(plugin_at(2), "eq_7band");
  EXPECT_EQ(plugin_at(4), "eq_7band");
  EXPECT_EQ(steps(), before + 1);
}

TEST_F(ConsoleSlots, MoveTakesTheOpenWindowAlong) {
  put(0, "eq_7band");
  put(2, "room_reverb");
  app_.state.plugin_windows = {WindowKey{vox_.value, 0}};
  frame();
  const auto from = slot(0);
  const auto to = slot(2);
  drag(from, ImVec2(to.x - from.x, to.y - from.y), 6);
  frame();
  EXPECT_EQ(plugin_at(2), "eq_7band");
  EXPECT_EQ(app_.state.plugin_windows, (std::vector<WindowKey>{{vox_.value, 2}}));
}

TEST_F(ConsoleSlots, DropOnItselfDoesNothing) {
  put(1, "eq_7band");
  frame();
  const std::size_t before = steps();
  drag(slot(1), ImVec2(3.0F, 0.0F), 4);
  frame();
  EXPECT_EQ(plugin_at(1), "eq_7band");
  EXPECT_EQ(steps(), before);
}

TEST_F(ConsoleSlots, CommandClickBypassesWithoutOpening) {
  put(0, "eq_7band");
  frame();
  const std::size_t before = steps();
  with_key(ImGuiMod_Ctrl, [&] { click(slot(0)); });
  frame();
  EXPECT_TRUE(bypassed(0));
  EXPECT_EQ(steps(), before + 1);
  EXPECT_TRUE(app_.state.plugin_windows.empty());
}

TEST_F(ConsoleSlots, ClickTogglesTheWindowAndASmallOneGrows) {
  put(0, "eq_7band");
  frame();
  const std::size_t before = steps();
  click(slot(0));
  frame();
  EXPECT_EQ(app_.state.plugin_windows, (std::vector<WindowKey>{{vox_.value, 0}}));
  click(slot(0));
  frame();
  EXPECT_TRUE(app_.state.plugin_windows.empty());
  app_.state.plugin_windows = {WindowKey{vox_.value, 0}};
  app_.state.small_windows = {WindowKey{vox_.value, 0}};
  click(slot(0));
  frame();
  EXPECT_EQ(app_.state.plugin_windows, (std::vector<WindowKey>{{vox_.value, 0}}));
  EXPECT_TRUE(app_.state.small_windows.empty());
  EXPECT_EQ(steps(), before);
}

TEST_F(ConsoleSlots, MenuBypassThenRemove) {
  put(1, "eq_7band");
  app_.state.plugin_windows = {WindowKey{vox_.value, 1}};
  frame();
  std::size_t before = steps();
  right_click(slot(1));
  auto entry = find("Bypass", Role::Button);
  ASSERT_TRUE(entry);
  click(centre(*entry));
  frame();
  EXPECT_TRUE(bypassed(1));
  EXPECT_EQ(steps(), before + 1);

  before = steps();
  right_click(slot(1));
  EXPECT_TRUE(find("\xE2\x9C\x94 Bypass", Role::Button));
  entry = find("Remove", Role::Button);
  ASSERT_TRUE(entry);
  click(centre(*entry));
  frame();
  EXPECT_EQ(plugin_at(1), "");
  EXPECT_EQ(steps(), before + 1);
  EXPECT_TRUE(app_.state.plugin_windows.empty());
}

TEST_F(ConsoleSlots, MidiTrackShowsItsInstrumentFirst) {
  const auto keys = add("Keys", "midi", "stereo");
  frame();
  EXPECT_TRUE(find("Instrument for Keys", Role::Button));
  EXPECT_TRUE(find("Insert 1 for Keys", Role::Button));
  EXPECT_FALSE(find("Insert 10 for Keys", Role::Button));
  // A new MIDI track holds the built-in instrument: its dot opens the
  // instrument slot's picker.
  const auto r = find("Change instrument for Keys", Role::Button);
  ASSERT_TRUE(r);
  click(centre(*r));
  frame();
  ASSERT_TRUE(open());
  EXPECT_EQ(open()->target, (picker::PickerTarget{picker::InstrumentTarget{keys}}));
}

TEST_F(ConsoleSlots, PickerClosesWhenItsTrackGoes) {
  frame();
  click(slot(0));
  frame();
  ASSERT_TRUE(open());
  ASSERT_TRUE(app_.run("track.delete", {{"tracks", {vox_.value}}}).has_value());
  frame();
  frame();
  frame();
  EXPECT_FALSE(open());
}

}  // namespace console_slots_test
