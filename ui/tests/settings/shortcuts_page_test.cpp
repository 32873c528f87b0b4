/*
 * Checks how a pressed chord becomes a command's key, first through the functions that do the work
 * and then through the drawn page. The KeyCapture tests call those functions with plain values:
 * the chord, the search text and whether the platform is Apple's. The ShortcutsPage tests start a
 * capture by clicking a key button, send key events frame by frame, and then look in the app's
 * state for the key that was stored.
 */
#include "davud/ui/settings/shortcuts_page.h"

#include <gtest/gtest.h>

#include "davud/ui/widgets/forwarding.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/sound_app.h"
#include "../widgets/widget_harness.h"

namespace shortcuts_page_test {

using davud_kit::ui::Role;
using davud_ui::SoundApp;
using davud_ui::shortcuts::Chord;
using davud_ui::shortcuts::Key;
using davud_ui::shortcuts::Modifiers;
using Json = nlohmann::ordered_json;
namespace windows = davud_ui::panels::windows;

TEST(KeyCapture, APressedChordBecomesAKeyOrEndsTheCapture) {
  const Modifiers none;
  // The flags are positional. The fifth one reads as "Cmd" in the stored text: it goes with the
  // second flag off the Mac and with the fourth on it. The second flag alone, as in mac_control,
  // gives "Ctrl+S".
  const Modifiers shift{false, false, true, false, false};
  const Modifiers ctrl{false, true, false, false, true};
  const Modifiers mac_command{false, false, false, true, true};
  const Modifiers mac_control{false, true, false, false, false};
  // There are three outcomes: nullopt leaves the key as it was, an empty text takes it away, and
  // other text is the new key. Escape, Delete and Backspace have their special meaning without
  // modifiers; with Shift, Escape and Delete are keys like others.
  const struct {
    Chord chord;
    bool apple;
    std::optional<std::string> key;
  } cases[] = {
      {{Key::Escape, none}, false, std::nullopt},
      {{Key::Escape, shift}, false, "Shift+Escape"},
      {{Key::Delete, none}, false, ""},
      {{Key::Backspace, none}, false, ""},
      {{Key::Delete, shift}, false, "Shift+Delete"},
      {{Key::S, ctrl}, false, "Cmd+S"},
      {{Key::C, ctrl}, false, "Cmd+C"},
      {{Key::S, mac_command}, true, "Cmd+S"},
      {{Key::S, mac_control}, true, "Ctrl+S"},
      {{Key::F5, none}, false, "F5"},
      {{Key::A, shift}, false, "Shift+A"},
  };
  for (const auto& c : cases) {
    const auto outcome = windows::captured(c.chord, c.apple);
    EXPECT_TRUE(outcome.ends);
    EXPECT_EQ(outcome.key, c.key) << c.key.value_or("(none)");
  }
}

TEST(KeyCapture, FixedKeysOfEachFlavourReadCtrlOffTheMac) {
  using davud_ui::keymap::Keymap;
  // The lists are also read by index below, so adding or moving a fixed key means changing these
  // counts and indexes together.
  EXPECT_EQ(windows::fixed_keys(Keymap::Reaper, false, "").size(), 23U);
  EXPECT_EQ(windows::fixed_keys(Keymap::ProTools, false, "").size(), 5U);
  EXPECT_EQ(windows::fixed_keys(Keymap::Logic, false, "").size(), 7U);
  const auto reaper = windows::fixed_keys(Keymap::Reaper, false, "");
  EXPECT_EQ(reaper[11].key, "Ctrl+1-9, Ctrl+0");
  EXPECT_EQ(reaper[13].key, "Ctrl+[ / Ctrl+]");
  EXPECT_EQ(reaper[19].key, "Delete / Backspace");
  EXPECT_EQ(windows::fixed_keys(Keymap::Reaper, true, "")[19].key, "Delete");
  EXPECT_EQ(windows::fixed_keys(Keymap::Reaper, true, "")[11].key, "Cmd+1-9, Cmd+0");
  // The search ignores case and reaches more than the title: the words looked for do not occur in
  // "Play/Stop".
  const auto found = windows::fixed_keys(Keymap::Logic, false, "PLAYS FROM");
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].title, "Play/Stop");
  EXPECT_TRUE(windows::fixed_keys(Keymap::ProTools, false, "no such key anywhere").empty());
}

TEST(KeyCapture, RowsWithKeysComeFirstAndSearchReachesIds) {
  const auto rows = windows::key_rows("", std::nullopt, false);
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) EXPECT_FALSE(row.keys.empty()) << row.id;
  // This finds the command by its id even though an empty search, which lists rows with keys, may
  // leave it out.
  const auto by_id = windows::key_rows("ui.keymap", std::nullopt, false);
  ASSERT_FALSE(by_id.empty());
  EXPECT_TRUE(std::ranges::any_of(by_id, [](const auto& r) { return r.id == "ui.keymap"; }));
  // A broad search is cut at 160 rows.
  EXPECT_LE(windows::key_rows("e", std::nullopt, false).size(), 160U);
  // A row without a key is listed while it is being captured, after the rows with keys.
  const auto capturing = windows::key_rows("", std::string("ui.keymap"), false);
  ASSERT_FALSE(capturing.empty());
  EXPECT_EQ(capturing.back().id, "ui.keymap");
}

TEST(KeyCapture, TheNoticeNamesTheCommandsThatLostTheKey) {
  // The number in the list is skipped and an unknown id is shown as it stands, so three entries
  // give two names. The stored "Cmd+K" reads "Ctrl+K" because the last argument says this is not a
  // Mac.
  const Json reply{{"took_from", Json::array({"ui.keymap", 5, "no.such"})}};
  EXPECT_EQ(windows::took_notice(std::string("Cmd+K"), reply, false),
            "Ctrl+K was the key of Key Map, no.such: it has no key now");
  EXPECT_EQ(windows::took_notice(std::nullopt, reply, false), std::nullopt) << "back to the key map says nothing";
  EXPECT_EQ(windows::took_notice(std::string(""), reply, false), std::nullopt);
  EXPECT_EQ(windows::took_notice(std::string("Cmd+K"), Json{{"took_from", Json::array()}}, false), std::nullopt);
  EXPECT_EQ(windows::command_name("no.such"), "no.such");
}

class ShortcutsPage : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  std::function<void()> ui = [this] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    // The list of commands is long, so the child is far higher than on other pages and its rows
    // need no scrolling.
    ImGui::BeginChild("page", ImVec2(540, 20000));
    windows::shortcuts_body(app.core, frames.kit());
    ImGui::EndChild();
  };
  // Clicks the key button of the first listed command and answers its id.
  std::string start_capture() {
    const auto rows = windows::key_rows("", std::nullopt, false);
    const std::string id = rows.front().id;
    // The search by id leaves that row alone on the page, out of the fixed keys' way.
    frames.kit().memory().insert(davud_kit::ui::derive(0, "shortcut_search"), id);
    // The search text is already in the kit's memory when this frame is drawn, so the button's
    // rectangle comes from the narrowed page.
    frames.frame(ui);
    const auto* button = frames.find("key:" + id, Role::Button);
    // ASSERT_NE needs a function that returns void; this one returns the id, so the check is
    // followed by a return of its own.
    EXPECT_NE(button, nullptr);
    if (button == nullptr) return id;
    frames.click(button->rect.center_x(), button->rect.center_y(), ui);
    EXPECT_EQ(davud_ui::shortcuts::taking_key(frames.kit()), id);
    return id;
  }
  // Answers nullopt when the command has no entry of its own and an empty text when the entry
  // takes the key away; the two must not be mixed up. It looks under "reaper", the key map these
  // tests run with.
  std::optional<std::string> own(const std::string& id) {
    const auto& keys = app.state.own_keys;
    auto map = keys.find("reaper");
    if (map == keys.end()) return std::nullopt;
    auto found = map->second.find(id);
    if (found == map->second.end()) return std::nullopt;
    return found->second;
  }
};

TEST_F(ShortcutsPage, ModifiersAloneWaitAndTheNextKeyBecomesTheChord) {
  const std::string id = start_capture();
  frames.hold(ImGuiKey_LeftShift, true, ui);
  // ImGui takes modifiers from the ImGuiMod_ events, not from the left or right key, so Shift is
  // sent in both forms.
  frames.frame(ui, [](ImGuiIO& io) { io.AddKeyEvent(ImGuiMod_Shift, true); });
  EXPECT_EQ(davud_ui::shortcuts::taking_key(frames.kit()), id) << "Shift alone changes nothing";
  frames.key(ImGuiKey_F7, ui);
  EXPECT_EQ(own(id), "Shift+F7");
  EXPECT_EQ(davud_ui::shortcuts::taking_key(frames.kit()), std::nullopt);
}

// On a busy machine one batch of the window system's events can hold a key's
// press and the release of its modifier, let go first (Alt+F12 typed
// quickly): the key is taken with the modifier it went down with.
TEST_F(ShortcutsPage, AModifierLetGoInTheBatchOfTheKeysPressStaysOnTheKey) {
  const std::string id = start_capture();
  frames.frame(ui, [](ImGuiIO& io) {
    io.ConfigInputTrickleEventQueue = true;  // as the program takes its events
    io.AddKeyEvent(ImGuiMod_Alt, true);
    io.AddKeyEvent(ImGuiKey_LeftAlt, true);
  });
  // Four events enter in one batch. With trickling on, ImGui spreads such a batch over several
  // frames, so the release of Alt can be handled apart from the press of F12.
  frames.frame(ui, [](ImGuiIO& io) {
    io.AddKeyEvent(ImGuiKey_F12, true);
    io.AddKeyEvent(ImGuiMod_Alt, false);
    io.AddKeyEvent(ImGuiKey_LeftAlt, false);
    io.AddKeyEvent(ImGuiKey_F12, false);
  });
  // Further frames let the rest of the queue through before the stored key is read.
  for (int i = 0; i < 3; ++i) frames.frame(ui);
  EXPECT_EQ(own(id), "Alt+F12");
}

TEST_F(ShortcutsPage, EscapeLeavesTheKeyAndDeleteTakesItAway) {
  const std::string id = start_capture();
  frames.key(ImGuiKey_Escape, ui);
  EXPECT_EQ(own(id), std::nullopt);
  EXPECT_EQ(davud_ui::shortcuts::taking_key(frames.kit()), std::nullopt);
  // Escape left the keys alone, so the first row is the same command again and `id` still names
  // it.
  start_capture();
  frames.key(ImGuiKey_Delete, ui);
  EXPECT_EQ(own(id), "");
}

}  // namespace shortcuts_page_test
