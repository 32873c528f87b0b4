/*
 * Checks the text form of keyboard shortcuts in both directions: parse turns a text into one key
 * with modifier flags, and chord_of writes such a chord back. The other functions build on the
 * same texts to compare two of them, label them for a platform or match them against a key press.
 * "Cmd" is the stored name on every platform; off Apple systems it is shown as Ctrl, and a Ctrl
 * press there sets both the ctrl and the command flag. Nearly all tests are tables, so a new rule
 * usually means a new row.
 */
#include "davud/ui/records/shortcuts/chord.h"

#include <gtest/gtest.h>

#include <vector>

namespace chord_test {

using davud_ui::shortcuts::Chord;
using davud_ui::shortcuts::Key;
using davud_ui::shortcuts::Modifiers;
namespace sc = davud_ui::shortcuts;

// The arguments come in the order in which chord_of writes the words: Cmd, Ctrl, Alt, Shift.
// mac_cmd keeps its default; the one test that needs it sets it by hand.
Modifiers mods(bool command, bool ctrl, bool alt, bool shift) {
  Modifiers m;
  m.command = command;
  m.ctrl = ctrl;
  m.alt = alt;
  m.shift = shift;
  return m;
}

// An empty `chord` means that parse must refuse the text.
struct ParseCase {
  const char* text;
  std::optional<Chord> chord;
};

TEST(ChordText, ParseReadsOneKeyWithModifierWordsAnywhere) {
  // Spaces around parts and the order of the parts do not matter, and a modifier may be repeated,
  // but there must be exactly one key. A single letter may be lower case, while words such as
  // "cmd" or "space" may not. As '+' separates the parts, "Cmd++" is refused and that key is
  // written "Plus". "ShiftLeft" is a key of its own, not a modifier.
  const std::vector<ParseCase> cases = {
      {"Cmd+Shift+K", Chord{Key::K, mods(true, false, false, true)}},
      {"K+Cmd", Chord{Key::K, mods(true, false, false, false)}},
      {" Shift + Cmd + k ", Chord{Key::K, mods(true, false, false, true)}},
      {"Cmd+,", Chord{Key::Comma, mods(true, false, false, false)}},
      {"Cmd+Ctrl+=", Chord{Key::Equals, mods(true, true, false, false)}},
      {"Alt+'", Chord{Key::Quote, mods(false, false, true, false)}},
      {"Cmd+ArrowRight", Chord{Key::Right, mods(true, false, false, false)}},
      {"Ctrl+Shift+;", Chord{Key::Semicolon, mods(false, true, false, true)}},
      {"-", Chord{Key::Minus, {}}},
      {"`", Chord{Key::Backtick, {}}},
      {"Backtick", Chord{Key::Backtick, {}}},
      {"Plus", Chord{Key::Plus, {}}},
      {"9", Chord{Key::Num9, {}}},
      {"F35", Chord{Key::F35, {}}},
      {"Alt+Alt+N", Chord{Key::N, mods(false, false, true, false)}},
      {"ShiftLeft", Chord{Key::ShiftLeft, {}}},
      {"", std::nullopt},
      {"Cmd+Shift", std::nullopt},
      {"Cmd+K+L", std::nullopt},
      {"cmd+K", std::nullopt},
      {"Cmd++", std::nullopt},
      {"Cmd+Kay", std::nullopt},
      {"space", std::nullopt},
      {"F1-F4, Alt+1-4, `", std::nullopt},
      {"Period + n + Period", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sc::parse(c.text), c.chord) << c.text;
}

// With distinguish_ctrl off, ctrl and command are both written as one "Cmd"; with it on, each gets
// its own word.
struct WriteCase {
  Key key;
  Modifiers modifiers;
  bool distinguish_ctrl;
  const char* text;
};

TEST(ChordText, ChordOfWritesModifiersInTheirOrder) {
  // A Ctrl press off Apple systems sets both ctrl and command.
  const Modifiers ctrl_press = mods(true, true, false, false);
  // Only mac_cmd is set, with command left off, to show that it is written as "Cmd" by itself.
  Modifiers mac;
  mac.mac_cmd = true;
  // The same press gives two texts: ctrl_press with the comma is "Cmd+," when the flags are merged
  // and "Cmd+Ctrl+," when they are told apart. Minus and Plus are written as names, although parse
  // also reads "-".
  const std::vector<WriteCase> cases = {
      {Key::Comma, ctrl_press, false, "Cmd+,"},
      {Key::Comma, ctrl_press, true, "Cmd+Ctrl+,"},
      {Key::F5, mods(false, false, true, true), false, "Alt+Shift+F5"},
      {Key::Minus, {}, false, "Minus"},
      {Key::K, mods(false, true, false, false), false, "Cmd+K"},
      {Key::K, mods(false, true, false, false), true, "Ctrl+K"},
      {Key::K, mac, true, "Cmd+K"},
      {Key::Quote, mods(true, false, true, true), true, "Cmd+Alt+Shift+'"},
      {Key::Space, {}, true, "Space"},
      {Key::Plus, {}, true, "Plus"},
  };
  for (const auto& c : cases) EXPECT_EQ(sc::chord_of(c.key, c.modifiers, c.distinguish_ctrl), c.text) << c.text;
}

TEST(ChordText, WrittenChordsReadBackAsTheSameChord) {
  for (std::size_t i = 0; i < sc::kKeyCount; ++i) {
    const auto key = static_cast<Key>(i);
    // The four low bits stand for the four flags, so 0 to 15 covers every mix; 9 is command and
    // shift. A key added to the enum is covered without a change here, but it needs a name that
    // parse can read back.
    for (int bits = 0; bits < 16; ++bits) {
      const Modifiers m = mods(bits & 1, bits & 2, bits & 4, bits & 8);
      // Ctrl must be told apart here. Merged, a chord with ctrl alone would be written as Cmd and
      // read back as a different one.
      const std::string text = sc::chord_of(key, m, true);
      const auto back = sc::parse(text);
      ASSERT_TRUE(back.has_value()) << text;
      EXPECT_EQ(*back, (Chord{key, m})) << text;
    }
  }
}

TEST(ChordText, SameChordComparesWhatTheTextsName) {
  EXPECT_TRUE(sc::same_chord(" Shift + Cmd + K ", "Cmd+Shift+K"));
  EXPECT_TRUE(sc::same_chord("K+Cmd", "Cmd+k"));
  EXPECT_FALSE(sc::same_chord("Cmd+K", "Ctrl+K"));
  EXPECT_FALSE(sc::same_chord("Cmd+K", "Cmd+Alt+K"));
  // A text that names no chord equals nothing, not even itself, so two empty shortcuts do not
  // count as a clash.
  EXPECT_FALSE(sc::same_chord("", ""));
  EXPECT_FALSE(sc::same_chord("Cmd+Kay", "Cmd+Kay"));
}

TEST(ChordText, LabelsShowCtrlForCmdOffApple) {
  // Off Apple systems a chord that asks for Ctrl itself gets an empty label, since Cmd already
  // takes that name there. A text that is not one single chord comes back unchanged, Cmd included,
  // as the last row shows.
  const std::vector<std::tuple<const char*, bool, const char*>> cases = {
      {"Cmd+Shift+K", false, "Ctrl+Shift+K"},
      {"Cmd+,", false, "Ctrl+,"},
      {"Cmd+Ctrl+K", false, ""},
      {"Ctrl+K", false, ""},
      {"Alt+C", false, "Alt+C"},
      {"F5", false, "F5"},
      {"Space", false, "Space"},
      {"Cmd+Shift+K", true, "Cmd+Shift+K"},
      {"Ctrl+K", true, "Ctrl+K"},
      {"F5-F10, Cmd+6, B, V", false, "F5-F10, Cmd+6, B, V"},
  };
  for (const auto& [text, apple, label] : cases) EXPECT_EQ(sc::shortcut_label(text, apple), label) << text;
}

// Texts for people that name chords among other words (tooltips, help lines).
TEST(ChordText, TextsNameThePlatformsKeys) {
  // Here Cmd is replaced inside longer texts, but only as a whole word with a '+' right after it.
  // So "The Cmd key", "Cmdlet+X" and "XCmd+Y" stay as they are.
  const std::vector<std::tuple<const char*, bool, const char*>> cases = {
      {"Record (Cmd+R) \u00b7 right-click: Loop Rec", false, "Record (Ctrl+R) \u00b7 right-click: Loop Rec"},
      {"Fit the whole project (Cmd+PageDown)", false, "Fit the whole project (Ctrl+PageDown)"},
      {"Taller waveforms (Cmd+Alt+]); right-click", false, "Taller waveforms (Ctrl+Alt+]); right-click"},
      {"Cmd+C copies \u00b7 Cmd+V pastes", false, "Ctrl+C copies \u00b7 Ctrl+V pastes"},
      {"Shift+Cmd+Z", false, "Shift+Ctrl+Z"},
      {"Record (Cmd+R)", true, "Record (Cmd+R)"},
      {"The Cmd key, Cmdlet+X, XCmd+Y", false, "The Cmd key, Cmdlet+X, XCmd+Y"},
      {"Zoom out (-)", false, "Zoom out (-)"},
  };
  for (const auto& [text, apple, shown] : cases) EXPECT_EQ(sc::platform_keys(text, apple), shown) << text;
}

// `modifiers` holds the flags of the press, and `text` is the stored shortcut it is held against.
struct MatchCase {
  const char* text;
  Key key;
  Modifiers modifiers;
  bool apple;
  bool matches;
};

TEST(ChordText, MatchingComparesCtrlOnlyOnApple) {
  const Modifiers ctrl_press = mods(true, true, false, false);
  // The same press is judged by platform. Off Apple, "Cmd+K" matches a press with ctrl and
  // command, and a text that names Ctrl does not. On Apple both flags count, so only "Cmd+Ctrl+K"
  // fits. An extra Shift spoils a match, and "Plus/Minus" is not one chord, so it matches no key.
  const std::vector<MatchCase> cases = {
      {"Cmd+K", Key::K, ctrl_press, false, true},
      {"Ctrl+K", Key::K, ctrl_press, false, false},
      {"Cmd+Ctrl+K", Key::K, ctrl_press, false, false},
      {"Cmd+Ctrl+K", Key::K, ctrl_press, true, true},
      {"Cmd+K", Key::K, ctrl_press, true, false},
      {"Cmd+K", Key::K, mods(true, false, false, true), false, false},
      {"K", Key::K, {}, false, true},
      {"K", Key::J, {}, false, false},
      {"Cmd+ArrowLeft", Key::Left, ctrl_press, false, true},
      {"Plus/Minus", Key::Minus, {}, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(sc::matches(c.text, c.key, c.modifiers, c.apple), c.matches) << c.text;
}

TEST(ChordText, ImGuiKeysMapOntoChordKeys) {
  EXPECT_EQ(sc::from_imgui(ImGuiKey_Z), Key::Z);
  EXPECT_EQ(sc::from_imgui(ImGuiKey_0), Key::Num0);
  // Keypad digits become the same keys as the number row, so a shortcut on 7 works from both.
  EXPECT_EQ(sc::from_imgui(ImGuiKey_Keypad7), Key::Num7);
  EXPECT_EQ(sc::from_imgui(ImGuiKey_Equal), Key::Equals);
  EXPECT_EQ(sc::from_imgui(ImGuiKey_GraveAccent), Key::Backtick);
  EXPECT_EQ(sc::from_imgui(ImGuiKey_F24), Key::F24);
  // Mouse buttons share ImGui's key enum but have no chord key, so the result is empty.
  EXPECT_EQ(sc::from_imgui(ImGuiKey_MouseLeft), std::nullopt);
  // Shift alone arrives as a key of its own; is_modifier_key lets a caller tell it from a key that
  // completes a chord.
  EXPECT_TRUE(sc::is_modifier_key(*sc::from_imgui(ImGuiKey_LeftShift)));
  EXPECT_FALSE(sc::is_modifier_key(Key::Space));
}

}  // namespace chord_test
