/*
 * Checks how commands get their chords and how a press finds its command. UiKey sends ui.key,
 * ui.keymap and ui.keys_reset through app.run and compares both the reply and the own chords kept
 * in app.state. The UiCommandTable tests need no app: they compare the default chords that the
 * menus, palette and shortcut editor show with the command tables, then look commands up by key
 * under each map. The active map is shared by the whole process, so tests that change it set it
 * back.
 */
#include "davud/ui/shortcuts/ui_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "davud/engine/cmd/command.h"
#include "davud/ui/frame/menu_bar.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/palette/palette.h"
#include "davud/ui/sound_app.h"

namespace ui_key_test {

using davud_ui::SoundApp;
using Json = nlohmann::ordered_json;
using Own = std::map<std::string, std::map<std::string, std::string>>;
namespace sc = davud_ui::shortcuts;

class UiKey : public testing::Test {
 protected:
  // The app is new for each test, but the key map and the own chords in use are not part of it.
  void TearDown() override {
    davud_ui::keymap::set_active(davud_ui::keymap::Keymap::Reaper);
    davud_ui::keymap::set_own(nullptr);
  }
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
};

// One request and its outcome. own_after is compared after failed steps too, which proves that a
// refused request leaves the chords as they were.
struct Step {
  Json params;
  std::optional<Json> reply;  // none: the error below
  std::string error;
  // Sorted by key map name first, then by command id.
  Own own_after;
};

// One user's session of key changes under the default key map: each step's
// reply (or error) and the own chords it leaves behind.
TEST_F(UiKey, GivesTakesAndHandsBackChords) {
  const Own empty;
  // Giving Cmd+M to window.search leaves two entries: the new chord, and one that keeps
  // window.toggle_mix_edit from using its default.
  const Own search_m = {{"reaper", {{"window.search", "Cmd+M"}, {"window.toggle_mix_edit", ""}}}};
  const Own search_k = {{"reaper", {{"window.search", "Cmd+Shift+K"}}}};
  const Own undo_none = {{"reaper", {{"edit.undo", ""}, {"window.search", "Cmd+Shift+K"}}}};
  // The message starts with the refused text in backticks, so the steps put that text in front of
  // this tail.
  const std::string not_a_key_tail = "` is not a key: one key with Cmd, Ctrl, Alt or Shift, as in \"Cmd+Shift+K\"";
  // The steps share one app and build on each other, so their order is fixed. For instance, the
  // step to Cmd+Shift+K removes both entries that the Cmd+M step made and leaves one. Refused
  // steps expect the state of the step before them.
  const std::vector<Step> steps = {
      // Its own default chord given again: nothing is stored.
      {{{"command", "window.video"}, {"key", "Cmd+9"}},
       Json{{"command", "window.video"}, {"key", "Cmd+9"}, {"own", false}, {"took_from", Json::array()}}, "", empty},
      // A chord another command has by default is taken from it.
      {{{"command", "window.search"}, {"key", "Cmd+M"}},
       Json{{"command", "window.search"}, {"key", "Cmd+M"}, {"own", true}, {"took_from", {"window.toggle_mix_edit"}}},
       "", search_m},
      // Moving on to another chord hands Cmd+M back; the text is stored in its canonical order.
      {{{"command", "window.search"}, {"key", " Shift + Cmd + k "}},
       Json{{"command", "window.search"}, {"key", "Cmd+Shift+K"}, {"own", true}, {"took_from", Json::array()}}, "",
       search_k},
      {{{"command", "window.search"}, {"key", "Shift"}}, std::nullopt, "`Shift" + not_a_key_tail, search_k},
      {{{"command", "window.search"}, {"key", "ShiftLeft"}}, std::nullopt, "`ShiftLeft" + not_a_key_tail, search_k},
      {{{"command", "window.search"}, {"key", 5}},
       std::nullopt,
       "`key`: a chord such as \"Cmd+Shift+K\", \"\" for none, or null for the key map's own",
       search_k},
      {{{"command", "no.such"}, {"key", "K"}}, std::nullopt, "no command `no.such`", search_k},
      {Json::object(), std::nullopt, "`command`: the id of the command, as in `query.commands`", search_k},
      {{{"command", 3}}, std::nullopt, "`command`: the id of the command, as in `query.commands`", search_k},
      {Json::array({"window.search"}), std::nullopt, "`command`: the id of the command, as in `query.commands`",
       search_k},
      // No key for a command that has one by default: an empty entry.
      {{{"command", "edit.undo"}, {"key", ""}},
       Json{{"command", "edit.undo"}, {"key", nullptr}, {"own", true}, {"took_from", Json::array()}}, "", undo_none},
      // Without a `key` nothing changes and the reply has no took_from.
      {{{"command", "edit.undo"}}, Json{{"command", "edit.undo"}, {"key", nullptr}, {"own", true}}, "", undo_none},
      // No key for a command without any chord: nothing to keep.
      {{{"command", "window.search"}, {"key", ""}},
       Json{{"command", "window.search"}, {"key", nullptr}, {"own", false}, {"took_from", Json::array()}}, "",
       {{"reaper", {{"edit.undo", ""}}}}},
      {{{"command", "edit.undo"}, {"key", nullptr}},
       Json{{"command", "edit.undo"}, {"key", "Cmd+Z"}, {"own", false}, {"took_from", Json::array()}}, "", empty},
  };
  for (const auto& step : steps) {
    auto answer = app.run("ui.key", step.params);
    if (step.reply) {
      // Stops the test at once, since reading the reply of a failed run is not allowed and later
      // steps depend on this one.
      ASSERT_TRUE(answer.has_value()) << step.params.dump() << ": " << answer.error();
      EXPECT_EQ(*answer, *step.reply) << step.params.dump();
    } else {
      ASSERT_FALSE(answer.has_value()) << step.params.dump();
      EXPECT_EQ(answer.error(), step.error);
    }
    // Compares the whole map, so a stray entry for another command or key map would fail as well.
    EXPECT_EQ(app.state.own_keys, step.own_after) << step.params.dump();
  }
}

TEST_F(UiKey, OwnChordsBelongToTheirKeyMap) {
  // Given under the default map, this chord must come through the switch to pro_tools and the
  // resets there.
  ASSERT_TRUE(app.run("ui.key", Json{{"command", "window.search"}, {"key", "Alt+F12"}}));
  ASSERT_TRUE(app.run("ui.keymap", Json{{"map", "pro tools"}}));
  EXPECT_EQ(app.state.keymap, davud_ui::keymap::Keymap::ProTools);
  // Under pro_tools the command has no chord of the user's.
  EXPECT_EQ(app.run("ui.key", Json{{"command", "window.search"}})->at("key"), nullptr);
  // Gives the reset below exactly one chord to remove under pro_tools.
  ASSERT_TRUE(app.run("ui.key", Json{{"command", "edit.undo"}, {"key", "Alt+F11"}}));
  // The count covers the active map alone: one for edit.undo, then zero on the second call, though
  // reaper still holds Alt+F12.
  EXPECT_EQ(*app.run("ui.keys_reset", Json::object()), (Json{{"reset", 1}}));
  EXPECT_EQ(*app.run("ui.keys_reset", Json::object()), (Json{{"reset", 0}}));
  ASSERT_TRUE(app.run("ui.keymap", Json{{"map", "reaper"}}));
  EXPECT_EQ(app.run("ui.key", Json{{"command", "window.search"}})->at("key"), "Alt+F12");
  // The reset leaves no empty pro_tools entry behind; an entry without chords would make the maps
  // differ.
  EXPECT_EQ(app.state.own_keys, (Own{{"reaper", {{"window.search", "Alt+F12"}}}}));
}

TEST(UiCommandTable, EveryRowIsAUiCommandWithAChordThatReads) {
  const auto rows = sc::ui_command_table();
  // Size and both ends are pinned, so a row added, removed or moved to an end must be followed
  // here. It is an assertion because front() and back() need a table with rows.
  ASSERT_EQ(rows.size(), 108U);
  EXPECT_EQ(rows.front().id, "app.checkForUpdates");
  EXPECT_EQ(rows.back().id, "ui.share_link");
  for (const auto& row : rows) {
    // A row may have no chord; one that is given must be readable by the same parser that takes
    // users' chords.
    if (row.chord) { EXPECT_TRUE(sc::parse(*row.chord).has_value()) << row.id; }
  }
  // The combined list: the engine's rows first, then these, menu paths split.
  const auto& list = sc::key_commands();
  // Proves that engine rows are present and keeps the unsigned subtractions below from wrapping
  // round.
  ASSERT_GT(list.size(), rows.size());
  // The difference of the sizes is the index of the first UI row: with 200 engine rows the list
  // would hold 308, and 308 - 108 = 200.
  EXPECT_EQ(list[list.size() - rows.size()].id, "app.checkForUpdates");
  // Offset 64 within the UI rows, so inserting a row before this one shifts it and the number must
  // follow.
  const auto& configurations = list[list.size() - rows.size() + 64];
  EXPECT_EQ(configurations.id, "window.configurations");
  EXPECT_EQ(configurations.path, (std::vector<std::string>{"Window", "Layouts", "Layout List"}));
}

// Under the default key map every reader shows the chord kept with the
// command, the engine's row for an engine command and the UI table's row
// for a UI command: the menus, the palette and the shortcut editor's list.
TEST(UiCommandTable, EveryReaderShowsTheDefaultChordKeptWithTheCommand) {
  davud_ui::keymap::set_active(davud_ui::keymap::Keymap::Reaper);
  davud_ui::keymap::set_own(nullptr);
  // The expected chords by command id, gathered from the two tables. Commands without a chord are
  // left out here and in the maps below, so that the comparisons cover the same set.
  std::map<std::string, std::string> kept;
  for (const auto& row : davud_engine::cmd::command_specs()) {
    if (row.shortcut) kept.emplace(row.id, *row.shortcut);
  }
  for (const auto& row : sc::ui_command_table()) {
    if (row.chord) kept.emplace(row.id, *row.chord);
  }
  // One id from each source, so the test cannot pass by comparing empty maps.
  ASSERT_TRUE(kept.contains("edit.undo") && kept.contains("window.settings"));

  std::map<std::string, std::string> palette;
  for (const auto& entry : davud_ui::palette::entries()) {
    // The palette marks a missing chord with an empty text, where the tables use an empty
    // optional.
    if (!entry.chord.empty()) palette.emplace(entry.id, entry.chord);
  }
  std::map<std::string, std::string> editor;
  for (const auto& entry : sc::key_commands()) {
    if (entry.default_chord) editor.emplace(entry.id, *entry.default_chord);
  }
  // Whole maps are compared, so a reader that shows an extra chord fails just like one that misses
  // a chord or shows another.
  EXPECT_EQ(palette, kept);
  EXPECT_EQ(editor, kept);
  for (const auto& [id, chord] : kept) {
    EXPECT_EQ(sc::default_chord(id), std::optional<std::string_view>(chord)) << id;
    EXPECT_EQ(davud_ui::menus::item_chord(id), chord) << id;
  }
  // A command without a chord and an unknown id both give nullopt, so the answer does not tell
  // whether the command exists.
  EXPECT_EQ(sc::default_chord("window.search"), std::nullopt);
  EXPECT_EQ(sc::default_chord("session.close"), std::nullopt);
  EXPECT_EQ(sc::default_chord("no.such_command"), std::nullopt);
}

// Engine and UI commands are found by separate lookups, so a case states both answers. No case
// here expects both to find something, and with none in either the press belongs to no command.
struct PressCase {
  davud_ui::keymap::Keymap flavour;
  sc::Key key;
  sc::Modifiers modifiers;
  std::optional<std::string> engine;
  std::optional<std::string> ui;
};

TEST(UiCommandTable, PressesFindTheirCommandUnderEachKeyMap) {
  sc::Modifiers ctrl;
  // Both flags are set together, as chords with Cmd expect.
  ctrl.ctrl = ctrl.command = true;
  sc::Modifiers alt;
  alt.alt = true;
  sc::Modifiers ctrl_alt = ctrl;
  ctrl_alt.alt = true;
  using davud_ui::keymap::Keymap;
  // The same press changes its meaning with the map: Alt+C is window.big_counter under Reaper and
  // track.clear_clip_indicators under ProTools. Ctrl+3 finds nothing under Reaper, since storing
  // markers is a fixed key outside these lookups. Ctrl+Equals is listed for two windows under
  // ProTools, and the lookup answers window.mix. Logic moves the window toggle to X, which leaves
  // Ctrl+M without a command.
  const std::vector<PressCase> cases = {
      {Keymap::Reaper, sc::Key::Z, ctrl, "edit.undo", std::nullopt},
      {Keymap::Reaper, sc::Key::M, ctrl, std::nullopt, "window.toggle_mix_edit"},
      {Keymap::Reaper, sc::Key::C, alt, std::nullopt, "window.big_counter"},
      {Keymap::Reaper, sc::Key::Z, ctrl_alt, std::nullopt, "window.undo_history"},
      {Keymap::Reaper, sc::Key::Comma, ctrl, std::nullopt, "window.settings"},
      {Keymap::Reaper, sc::Key::Num3, ctrl, std::nullopt, std::nullopt},
      {Keymap::ProTools, sc::Key::Num3, ctrl, std::nullopt, "window.big_counter"},
      {Keymap::ProTools, sc::Key::C, alt, "track.clear_clip_indicators", std::nullopt},
      {Keymap::ProTools, sc::Key::Equals, ctrl, std::nullopt, "window.mix"},
      {Keymap::ProTools, sc::Key::W, {}, "transport.rtz", std::nullopt},
      {Keymap::Logic, sc::Key::X, {}, std::nullopt, "window.toggle_mix_edit"},
      {Keymap::Logic, sc::Key::Right, ctrl, "view.zoom_in", std::nullopt},
      {Keymap::Logic, sc::Key::M, ctrl, std::nullopt, std::nullopt},
      {Keymap::Logic, sc::Key::Z, ctrl, "edit.undo", std::nullopt},
  };
  for (const auto& c : cases) {
    davud_ui::keymap::set_active(c.flavour);
    EXPECT_EQ(sc::command_for(c.key, c.modifiers, false), c.engine) << sc::chord_of(c.key, c.modifiers, false);
    EXPECT_EQ(sc::ui_command_for(c.key, c.modifiers, false), c.ui) << sc::chord_of(c.key, c.modifiers, false);
  }
  // There is no fixture to do this. The checks above are EXPECT and not ASSERT, so a failed case
  // does not skip this line.
  davud_ui::keymap::set_active(Keymap::Reaper);
}

}  // namespace ui_key_test
