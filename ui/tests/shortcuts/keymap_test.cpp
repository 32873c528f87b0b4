/*
 * Checks the key map store, which keeps the active flavour and the user's own chords outside any
 * object. Tests set that state with set_active and set_own, then ask for chords and labels by
 * command id, mode or tool. A lookup starts from the command's default chord, passed in as a
 * fallback, which the flavour may keep, replace or drop; own chords come before both.
 */
#include "davud/ui/keymap/keymap.h"

#include "davud/model/edit_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace keymap_test {

using davud_model::session::Tool;
using davud_ui::keymap::ChordMap;
using davud_ui::keymap::Keymap;
namespace km = davud_ui::keymap;

// Each test starts from the default flavour without own chords.
class KeymapStore : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Runs before and after a test: before, to be free of what other tests in the process left, and
  // after, to leave nothing behind.
  static void reset() {
    km::set_active(Keymap::Reaper);
    km::set_own(nullptr);
  }
};

TEST(KeymapNames, ParseAcceptsTheNamesUsersType) {
  // Case and outer blanks do not count, including the no-break and ideographic spaces around
  // logic. Between the words a space, hyphen or underscore is accepted, but one must be there:
  // "protools" is refused, and so is a further word, as in "logic pro x".
  const std::vector<std::pair<const char*, std::optional<Keymap>>> cases = {
      {"reaper", Keymap::Reaper},
      {"  REAPER \t", Keymap::Reaper},
      {"pro_tools", Keymap::ProTools},
      {"Pro Tools", Keymap::ProTools},
      {" pro-tools ", Keymap::ProTools},
      {"pro tools", Keymap::ProTools},
      {"\u00a0logic\u3000", Keymap::Logic},
      {"Logic Pro", Keymap::Logic},
      {"logic-pro", Keymap::Logic},
      {"LOGIC PRO", Keymap::Logic},
      {"protools", std::nullopt},
      {"pt", std::nullopt},
      {"", std::nullopt},
      {"logic pro x", std::nullopt},
  };
  for (const auto& [text, flavour] : cases) EXPECT_EQ(km::parse(text), flavour) << text;
}

// One lookup: the default chord handed to map_key and the chord expected back, where nullopt means
// the command has no key under that flavour.
struct MapCase {
  Keymap flavour;
  const char* id;
  std::optional<std::string_view> fallback;
  std::optional<std::string_view> chord;
};

TEST_F(KeymapStore, EachFlavourGivesItsOwnChord) {
  // Reaper hands the fallback through unchanged. Under Logic window.video loses its Cmd+9, while
  // ProTools keeps it. Two commands may share a chord, as with Cmd+=, and one text may list
  // several keys. Ids are matched by case: window.close keeps Cmd+W under Logic, Window.close gets
  // none from the same fallback.
  const std::vector<MapCase> cases = {
      {Keymap::Reaper, "window.video", "Cmd+9", "Cmd+9"},
      {Keymap::Reaper, "window.search", std::nullopt, std::nullopt},
      {Keymap::ProTools, "window.video", "Cmd+9", "Cmd+9"},
      {Keymap::Logic, "window.video", "Cmd+9", std::nullopt},
      {Keymap::Logic, "view.zoom_fit", "Cmd+F", std::nullopt},
      {Keymap::ProTools, "window.big_counter", "Alt+C", "Cmd+3"},
      {Keymap::ProTools, "window.edit", std::nullopt, "Cmd+="},
      {Keymap::ProTools, "window.mix", std::nullopt, "Cmd+="},
      {Keymap::ProTools, "edit.move_selection_left", std::nullopt, "Cmd+Alt+L"},
      {Keymap::ProTools, "clip.loop", std::nullopt, "Cmd+Alt+L"},
      {Keymap::ProTools, "transport.rtz", "Home", "W"},
      {Keymap::ProTools, "edit.mode", std::nullopt, "F1-F4, Alt+1-4, `"},
      {Keymap::ProTools, "view.zoom_toggle_cancel", std::nullopt, "Alt+Shift+E"},
      {Keymap::Logic, "setup.keyboard_shortcuts", std::nullopt, "Alt+K"},
      {Keymap::Logic, "view.zoom_in", std::nullopt, "Cmd+ArrowRight"},
      {Keymap::Logic, "window.close", "Cmd+W", "Cmd+W"},
      {Keymap::Logic, "window.toggle_mix_edit", "Cmd+M", "X"},
      {Keymap::Logic, "Window.close", "Cmd+W", std::nullopt},
  };
  for (const auto& c : cases) {
    km::set_active(c.flavour);
    EXPECT_EQ(km::map_key(c.id, c.fallback), c.chord) << km::word(c.flavour) << " " << c.id;
  }
}

TEST_F(KeymapStore, TablesNameEachCommandOnce) {
  for (Keymap flavour : {Keymap::ProTools, Keymap::Logic}) {
    std::vector<std::string_view> ids;
    // Both tables go into one list, so an id that stands in each of them is caught as well.
    for (const auto& row : km::flavour_rows(flavour)) ids.push_back(row.id);
    for (const auto& row : km::flavour_window_rows(flavour)) ids.push_back(row.id);
    // adjacent_find compares neighbours, so equal ids must be brought together first.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << km::word(flavour);
  }
  // The sizes are pinned: adding or removing a row means changing the number here too.
  EXPECT_EQ(km::flavour_rows(Keymap::ProTools).size(), 124U);
  EXPECT_EQ(km::flavour_window_rows(Keymap::ProTools).size(), 20U);
  EXPECT_EQ(km::flavour_rows(Keymap::Logic).size(), 37U);
  EXPECT_EQ(km::flavour_window_rows(Keymap::Logic).size(), 7U);
  EXPECT_TRUE(km::flavour_rows(Keymap::Reaper).empty());
}

TEST_F(KeymapStore, OwnChordsTakeKeysAwayAndGiveThemBack) {
  km::set_active(Keymap::ProTools);
  // The edit.undo entry takes the key away, which is not the same as having no entry.
  const ChordMap own = {{"edit.undo", ""}, {"window.video", "Alt+V"}, {"app.quit", "Cmd+Shift+Q"}};
  km::set_own(&own);
  // The fallback Cmd+Z is not used, yet own_key still reports the entry. For edit.redo, which has
  // no entry, own_key gives nullopt.
  EXPECT_EQ(km::shortcut_of("edit.undo", "Cmd+Z"), std::nullopt);
  EXPECT_EQ(km::own_key("edit.undo"), std::optional<std::string_view>(""));
  EXPECT_EQ(km::shortcut_of("window.video", "Cmd+9"), std::optional<std::string_view>("Alt+V"));
  EXPECT_EQ(km::own_key("edit.redo"), std::nullopt);
  // Entries that take a key away are left out, so two of the three remain, in order of id.
  const auto listed = km::own_keys();
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[0].first, "app.quit");
  EXPECT_EQ(listed[1].first, "window.video");

  const ChordMap without = {{"window.video", "Alt+V"}, {"app.quit", "Cmd+Shift+Q"}};
  // The new map replaces the old one as a whole; with its entry gone, edit.undo falls back to
  // Cmd+Z.
  km::set_own(&without);
  EXPECT_EQ(km::shortcut_of("edit.undo", "Cmd+Z"), std::optional<std::string_view>("Cmd+Z"));
  km::set_own(nullptr);
  EXPECT_TRUE(km::own_keys().empty());
  EXPECT_EQ(km::shortcut_of("window.video", "Cmd+9"), std::optional<std::string_view>("Cmd+9"));
}

TEST_F(KeymapStore, KeptTextsAreInternedOnce) {
  // Other tests may have added texts already, so the growth is checked and not the total.
  const std::size_t before = km::kept_count();
  const ChordMap own = {{"a.one", "Cmd+Alt+Shift+F33"}, {"a.two", "Cmd+Alt+Shift+F33"}};
  // Two ids with one text, set three times, add a single kept text.
  for (int frame = 0; frame < 3; ++frame) km::set_own(&own);
  EXPECT_EQ(km::kept_count(), before + 1);
  const auto first = km::own_key("a.one");
  const auto second = km::own_key("a.two");
  ASSERT_TRUE(first && second);
  // Compares addresses, not contents: both commands must share the same stored text.
  EXPECT_EQ(first->data(), second->data());
  // A text handed out stays valid after the own chords change.
  const ChordMap other = {{"a.one", "Alt+F34"}};
  km::set_own(&other);
  EXPECT_EQ(*first, "Cmd+Alt+Shift+F33");
}

TEST_F(KeymapStore, LabelsOfModeAndToolKeysFollowTheFlavour) {
  km::set_active(Keymap::ProTools);
  // Modes count from zero, so 0 is F1 and 3 is F4.
  EXPECT_EQ(km::mode_key(0), "F1");
  EXPECT_EQ(km::mode_key(3), "F4");
  EXPECT_EQ(km::tool_key(Tool::Split), std::optional<std::string_view>("B"));
  km::set_active(Keymap::Reaper);
  EXPECT_EQ(km::mode_key(0), "Alt+1");
  // Zoom also answers to Y under this map, but the label shows the function key.
  EXPECT_EQ(km::tool_key(Tool::Zoom), std::optional<std::string_view>("F5"));
  EXPECT_EQ(km::tool_key(Tool::Pencil), std::optional<std::string_view>("F10"));
  km::set_active(Keymap::Logic);
  EXPECT_EQ(km::mode_key(1), "Alt+2");
  EXPECT_EQ(km::tool_key(Tool::Split), std::optional<std::string_view>("T, I"));
  EXPECT_EQ(km::tool_key(Tool::Smart), std::optional<std::string_view>("T, T"));
  // A tool without a key has no label.
  EXPECT_EQ(km::tool_key(Tool::TimeStretch), std::nullopt);
}

}  // namespace keymap_test
