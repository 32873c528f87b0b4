// The header: the preset name and its A/B mark, what the two menus hold, and
// what their items do to the processor.

#include "header.h"
#include "processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace header_test_detail {


// Drives the header without a window: menus are built, flattened into plain rows and looked up by
// item id, and a user's pick is played by passing an id to apply_edit_choice or
// apply_preset_choice. The results are then read back from the name label, the processor's
// parameters or a newly built menu. A built menu is a snapshot, so the tests build it again after
// a change. Each test gets its own scratch home, processor and header from the fixture.
struct Item {
  int id;
  juce::String text;
  bool enabled, ticked, header, has_sub;
};

std::vector<Item> items_of(const juce::PopupMenu& menu) {
  std::vector<Item> items;
  // Without its second argument the iterator stays on the top level, so a sub-menu counts as one
  // row with has_sub set and its own items are left out.
  for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
    const auto& item = it.getItem();
    if (item.isSeparator) continue;
    items.push_back({item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader,
                     item.subMenu != nullptr});
  }
  return items;
}

// The result points into the vector passed in, so that vector must outlive it. Section headings
// never match, and an unknown id gives nullptr.
const Item* find(const std::vector<Item>& items, int id) {
  for (const auto& item : items)
    if (item.id == id && !item.header) return &item;
  return nullptr;
}

}  // namespace header_test_detail
using namespace header_test_detail;

namespace drae_header_fixture {

// User presets go to a scratch home, so the machine's own never show up.
class ScratchHome {
 public:
  ScratchHome() {
    // Copied into a string before setenv runs, because the pointer from getenv may not survive a
    // change of the variable.
    old_ = std::getenv("HOME") == nullptr ? "" : std::getenv("HOME");
    const std::string home = std::string(DAVUD_TEST_TMP) + "/drae-header-home";
    // Clears what an earlier test or run saved. A leftover "Mine" would add a row to the preset
    // menu where only sub-menus are expected.
    juce::File(home).deleteRecursively();
    ::setenv("HOME", home.c_str(), 1);
  }
  ~ScratchHome() { ::setenv("HOME", old_.c_str(), 1); }

 private:
  std::string old_;
};

struct DraeHeader : testing::Test {
  // Members are built in this order and destroyed in reverse: HOME already points to the scratch
  // folder when the processor is made, and goes back only after the processor is gone. The header
  // comes last because it uses both the processor and scales.
  ScratchHome home;
  drae::DraeProcessor processor;
  std::vector<float> scales;
  drae::ui::Header header{processor, [this](float s) { scales.push_back(s); }};

  // Reads a parameter in its own units instead of the stored 0 to 1, so the default of "drae"
  // comes back as 60. The id must exist, since the pointer is used unchecked.
  float plain(const char* id) {
    auto* p = processor.parameters.getParameter(id);
    return p->convertFrom0to1(p->getValue());
  }
  void set_plain(const char* id, float v) {
    auto* p = processor.parameters.getParameter(id);
    p->setValueNotifyingHost(p->convertTo0to1(v));
  }
};

}  // namespace drae_header_fixture
using drae_header_fixture::DraeHeader;

namespace header_test_detail {

}  // namespace header_test_detail

TEST_F(DraeHeader, NameCarriesTheBMarkWhileSlotBIsActive) {
  EXPECT_EQ(header.name_icon().text, "Default");
  header.apply_edit_choice(8);  // Switch to B
  EXPECT_EQ(header.name_icon().text, "Default  (B)");
  const auto items = items_of(header.build_edit_menu());
  ASSERT_NE(find(items, 8), nullptr);
  EXPECT_EQ(find(items, 8)->text, "Switch to A");
  EXPECT_EQ(find(items, 7)->text, "Copy B > A");
  // 1001 is factory preset 1 (1000 + index). The name list matters only for user ids, so it can be
  // empty here. Loading a preset changes the name but must leave slot B active.
  header.apply_preset_choice(1001, {});
  EXPECT_TRUE(header.name_icon().text.endsWith("  (B)")) << header.name_icon().text;
  header.apply_edit_choice(8);
  EXPECT_FALSE(header.name_icon().text.endsWith("(B)"));
}

TEST_F(DraeHeader, SwitchingSlotsKeepsBypassAndListen) {
  header.apply_edit_choice(8);  // B starts as a copy of A
  // These edits land in slot B. Slot A still holds the defaults, 60 and 0 dB, which is what the
  // switch back has to show.
  set_plain("drae", 20.0f);
  set_plain("output", -6.0f);
  set_plain("bypass", 1.0f);
  set_plain("listen", 1.0f);
  header.apply_edit_choice(8);  // back to A
  EXPECT_NEAR(plain("drae"), 60.0f, 1e-3f);
  EXPECT_NEAR(plain("output"), 0.0f, 1e-3f);
  EXPECT_EQ(plain("bypass"), 1.0f);
  EXPECT_EQ(plain("listen"), 1.0f);
  // The second visit to B shows that leaving the slot stored its edits; a fresh copy of A would
  // give 60 and 0 dB.
  header.apply_edit_choice(8);  // B again
  EXPECT_NEAR(plain("drae"), 20.0f, 1e-3f);
  EXPECT_NEAR(plain("output"), -6.0f, 1e-3f);
}

TEST_F(DraeHeader, EditMenuHoldsItsSectionsItemsAndSizes) {
  const auto items = items_of(header.build_edit_menu());
  std::vector<juce::String> headers;
  for (const auto& item : items)
    if (item.header) headers.push_back(item.text);
  EXPECT_EQ(headers, (std::vector<juce::String>{"PRESET", "EDIT"}));
  struct Expected {
    int id;
    const char* text;
    bool enabled;
  };
  for (const auto& e : {Expected{1, "Save As...", true}, Expected{2, "Delete \"Default\"", false},
                        Expected{3, "Show Preset Folder", true}, Expected{4, "Reset to Default", true},
                        Expected{5, "Undo", false}, Expected{6, "Redo", false}, Expected{8, "Switch to B", true},
                        Expected{7, "Copy A > B", true}}) {
    const Item* item = find(items, e.id);
    ASSERT_NE(item, nullptr) << e.id;
    EXPECT_EQ(item->text, e.text);
    EXPECT_EQ(item->enabled, e.enabled) << e.text;
    EXPECT_FALSE(item->ticked) << e.text;
  }
  // Item 8 comes before item 7.
  std::vector<int> order;
  // Drops headings and the sub-menu row, leaving the clickable items in the order shown.
  for (const auto& item : items)
    if (!item.header && !item.has_sub) order.push_back(item.id);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 7}));
  EXPECT_EQ(items.back().text, "Window Size");
  EXPECT_TRUE(items.back().has_sub);
}

TEST_F(DraeHeader, WindowSizeTicksOnlyNearAListedSize) {
  struct Case {
    float scale;
    int ticked_id;  // 0: none
  };
  // 0.84 is 0.01 away from 85 % and still ticks it, while 0.82 is 0.03 away and ticks nothing, so
  // the tolerance lies between those two distances.
  for (const auto& c : {Case{0.85f, 52}, Case{0.84f, 52}, Case{0.82f, 0}, Case{0.9f, 0}, Case{1.0f, 53},
                        Case{1.3f, 55}}) {
    processor.ui_scale = c.scale;
    // Kept in a variable because the iterator refers to the menu while it walks; a temporary would
    // be gone after the iterator is built.
    juce::PopupMenu menu = header.build_edit_menu();
    std::vector<std::pair<int, juce::String>> ticked;
    std::vector<juce::String> texts;
    // The true makes the iterator enter sub-menus, where the size items 50 to 55 are.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();) {
      const auto& item = it.getItem();
      if (item.itemID >= 50 && item.itemID <= 55) {
        texts.push_back(item.text);
        if (item.isTicked) ticked.emplace_back(item.itemID, item.text);
      }
    }
    EXPECT_EQ(texts, (std::vector<juce::String>{"60 %", "75 %", "85 %", "100 %", "115 %", "130 %"}));
    if (c.ticked_id == 0) {
      EXPECT_TRUE(ticked.empty()) << c.scale;
    } else {
      // Ids run in step with the texts: 52 - 50 = 2 picks "85 %". Comparing the whole list also
      // rules out a second tick.
      EXPECT_EQ(ticked, (std::vector<std::pair<int, juce::String>>{{c.ticked_id, texts[c.ticked_id - 50]}}))
          << c.scale;
    }
  }
  header.apply_edit_choice(55);
  header.apply_edit_choice(50);
  // The callback must not run for 56, so scales ends with two entries, in the order the sizes were
  // chosen.
  header.apply_edit_choice(56);  // not a size
  EXPECT_EQ(scales, (std::vector<float>{1.3f, 0.6f}));
}

TEST_F(DraeHeader, PresetMenuHoldsTheCategoriesThenTheUserPresets) {
  auto categories = [&] {
    std::vector<juce::String> subs;
    for (const auto& item : items_of(header.build_preset_menu()))
      if (item.has_sub) subs.push_back(item.text);
    return subs;
  };
  const std::vector<juce::String> expected{"Init", "Fingerstyle", "Pick", "Slap", "Vintage", "Drive", "Utility"};
  EXPECT_EQ(categories(), expected);
  EXPECT_EQ(items_of(header.build_preset_menu()).size(), expected.size()) << "nothing but the sub-menus";

  ASSERT_TRUE(processor.presets.save_user("Mine"));
  header.refresh();
  const auto items = items_of(header.build_preset_menu());
  // User presets carry 3000 + index, so the only saved one is 3000. The tick shows that saving
  // also made it the current preset.
  const Item* mine = find(items, 3000);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->text, "Mine");
  EXPECT_TRUE(mine->ticked);
  EXPECT_TRUE(find(items_of(header.build_edit_menu()), 2)->enabled) << "a user preset can be deleted";

  // Factory items carry 1000 + index, ticked for the current name.
  const auto factory = processor.presets.factory_presets();
  header.apply_preset_choice(1002, {});
  EXPECT_EQ(header.name_icon().text, factory[2].name);
  // The tick is checked only if the item turns up, so without this flag a menu lacking 1002 would
  // pass.
  bool found = false;
  const juce::PopupMenu menu = header.build_preset_menu();
  for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    if (it.getItem().itemID == 1002) {
      found = true;
      EXPECT_TRUE(it.getItem().isTicked);
    }
  EXPECT_TRUE(found);
  // Out of range or dismissed: nothing changes.
  header.apply_preset_choice(3005, {"Mine"});
  // Id 0 is what a dismissed menu returns. The 3005 before it asks for index 5 of a list with one
  // name.
  header.apply_preset_choice(0, {});
  EXPECT_EQ(header.name_icon().text, factory[2].name);
  header.apply_preset_choice(3000, {"Mine"});
  EXPECT_EQ(header.name_icon().text, "Mine");
  // Delete acts on the current preset, so "Mine" has to be loaded first. Afterwards the name falls
  // back to "Default".
  header.apply_edit_choice(2);  // delete
  EXPECT_EQ(header.name_icon().text, "Default");
  EXPECT_TRUE(processor.presets.user_preset_names().isEmpty());
}

TEST_F(DraeHeader, IconsClickOnlyWhenNotDraggedAndStepPresets) {
  auto& next = header.icon(drae::ui::Header::Icon::chevron_right);
  // The argument says whether the press turned into a drag; a dragged release must not step to the
  // next preset.
  next.release(true);
  EXPECT_EQ(header.name_icon().text, "Default");
  next.release(false);
  EXPECT_NE(header.name_icon().text, "Default");
  header.resized();
  EXPECT_EQ(header.name_icon().getBounds(), juce::Rectangle<int>(476, 28, 228, 32));
  EXPECT_EQ(header.icon(drae::ui::Header::Icon::dots).getTooltip(), "Presets, undo/redo, A/B compare and window size");
}
