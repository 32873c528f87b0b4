/*
 * Translates keyboard chords between text such as "Cmd+Shift+S", a key with its modifier flags,
 * and ImGui key codes. Stored text goes through parse(), which splits on the plus sign and looks
 * up each key name; chord_of() builds the text from a key press. Pressed keys enter through
 * from_imgui() and are compared with stored chords by matches(). "Cmd" is the stored word for the
 * main modifier on all platforms, and the label functions turn it into "Ctrl" for display off
 * Apple.
 */
#include "davud/ui/records/shortcuts/chord.h"

#include <cctype>
#include <vector>

namespace davud_ui::shortcuts {

namespace {

// Indexed by the value of Key, so the order here must follow the enumerators. key_name() reads it
// forwards and key_named() searches it backwards; a name out of place would give the wrong key in
// both directions.
constexpr std::array<std::string_view, kKeyCount> kNames = {
    "Down", "Left", "Right", "Up", "Escape", "Tab", "Backspace", "Enter",
    "Space", "Insert", "Delete", "Home", "End", "PageUp", "PageDown", "Copy",
    "Cut", "Paste", "Colon", "Comma", "Backslash", "Slash", "Pipe", "Questionmark",
    "Exclamationmark", "OpenBracket", "CloseBracket", "OpenCurlyBracket", "CloseCurlyBracket", "Backtick", "Minus", "Period",
    "Plus", "Equals", "Semicolon", "Quote", "0", "1", "2", "3",
    "4", "5", "6", "7", "8", "9", "A", "B",
    "C", "D", "E", "F", "G", "H", "I", "J",
    "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
    "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16",
    "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "F25", "F26", "F27", "F28", "F29", "F30", "F31", "F32",
    "F33", "F34", "F35", "BrowserBack", "BrowserForward", "BrowserRefresh", "BrowserSearch", "BrowserHome",
    "BrowserFavorites", "BrowserStop", "MediaPlayPause", "MediaTrackNext", "MediaTrackPrevious", "MediaStop", "AudioVolumeMute", "AudioVolumeDown",
    "AudioVolumeUp", "LaunchMail", "LaunchApp1", "LaunchApp2", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight",
    "AltLeft", "AltRight", "SuperLeft", "SuperRight", "IntlBackslash", "CapsLock", "NumLock", "ScrollLock",
    "PrintScreen", "Pause", "Menu", "Fn", "Eject", "Help", "Power", "Sleep",
    "Clear",
};

struct CharKey {
  std::string_view text;
  Key key;
};

// The seven keys chord text writes as their character.
constexpr std::array<CharKey, 7> kWrittenAsChar = {{{",", Key::Comma},
                                                    {"/", Key::Slash},
                                                    {"[", Key::OpenBracket},
                                                    {"]", Key::CloseBracket},
                                                    {".", Key::Period},
                                                    {"=", Key::Equals},
                                                    {"'", Key::Quote}}};

// Punctuation the lookup also reads as its character.
constexpr std::array<CharKey, 11> kReadAsChar = {{{":", Key::Colon},
                                                  {"\\", Key::Backslash},
                                                  {"|", Key::Pipe},
                                                  {"?", Key::Questionmark},
                                                  {"!", Key::Exclamationmark},
                                                  {"{", Key::OpenCurlyBracket},
                                                  {"}", Key::CloseCurlyBracket},
                                                  {"`", Key::Backtick},
                                                  {"-", Key::Minus},
                                                  {";", Key::Semicolon},
                                                  {"+", Key::Plus}}};

// Second spellings for the arrows, accepted when reading; key_text() writes the short ones, such
// as "Down".
constexpr std::array<CharKey, 4> kArrows = {
    {{"ArrowDown", Key::Down}, {"ArrowLeft", Key::Left}, {"ArrowRight", Key::Right}, {"ArrowUp", Key::Up}}};

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  // Text with nothing but blanks has to stop here, as substr() would throw for a start of npos.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

// Gives one part more than there are plus signs, empty ones included: "A++B" becomes "A", "" and
// "B". The parts are views into the text, so they must not outlive it.
std::vector<std::string_view> split_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find('+', start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Works only inside a run of consecutive enumerators, such as A to Z, Num0 to Num9 or F1 to F24.
Key offset(Key first, int by) { return static_cast<Key>(static_cast<int>(first) + by); }

}  // namespace

// A value outside the table gives an empty name instead of reading past the end.
std::string_view key_name(Key key) {
  const auto index = static_cast<std::size_t>(key);
  return index < kKeyCount ? kNames[index] : std::string_view{};
}

// The name used in chord text. Plus isn't among the keys written as their character, because a "+"
// there would be taken for a separator; it comes out as the word "Plus".
std::string_view key_text(Key key) {
  for (const auto& entry : kWrittenAsChar) {
    if (entry.key == key) return entry.text;
  }
  return key_name(key);
}

std::optional<Key> key_named(std::string_view name) {
  // Refused early, so that an empty name can't equal an empty table entry.
  if (name.empty()) return std::nullopt;
  for (const auto& entry : kWrittenAsChar) {
    if (entry.text == name) return entry.key;
  }
  for (const auto& entry : kReadAsChar) {
    if (entry.text == name) return entry.key;
  }
  for (const auto& entry : kArrows) {
    if (entry.text == name) return entry.key;
  }
  // A single lowercase letter counts as its capital: 'c' is two after 'a', which gives Key::C.
  // Longer names must match in case, so "f1" is not found.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return offset(Key::A, name[0] - 'a');
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    if (kNames[i] == name) return static_cast<Key>(i);
  }
  return std::nullopt;
}

// Gives nullopt for keys that have no counterpart here. Modifier keys do come through as keys;
// is_modifier_key() tells them from the rest.
std::optional<Key> from_imgui(ImGuiKey key) {
  if (key >= ImGuiKey_0 && key <= ImGuiKey_9) return offset(Key::Num0, key - ImGuiKey_0);
  // Keypad digits become the same keys as the top row, so a chord with "5" answers to either. The
  // keypad cases in the switch below are folded into the main keys in the same way.
  if (key >= ImGuiKey_Keypad0 && key <= ImGuiKey_Keypad9) return offset(Key::Num0, key - ImGuiKey_Keypad0);
  if (key >= ImGuiKey_A && key <= ImGuiKey_Z) return offset(Key::A, key - ImGuiKey_A);
  if (key >= ImGuiKey_F1 && key <= ImGuiKey_F24) return offset(Key::F1, key - ImGuiKey_F1);
  switch (key) {
    case ImGuiKey_Tab: return Key::Tab;
    case ImGuiKey_LeftArrow: return Key::Left;
    case ImGuiKey_RightArrow: return Key::Right;
    case ImGuiKey_UpArrow: return Key::Up;
    case ImGuiKey_DownArrow: return Key::Down;
    case ImGuiKey_PageUp: return Key::PageUp;
    case ImGuiKey_PageDown: return Key::PageDown;
    case ImGuiKey_Home: return Key::Home;
    case ImGuiKey_End: return Key::End;
    case ImGuiKey_Insert: return Key::Insert;
    case ImGuiKey_Delete: return Key::Delete;
    case ImGuiKey_Backspace: return Key::Backspace;
    case ImGuiKey_Space: return Key::Space;
    case ImGuiKey_Enter:
    case ImGuiKey_KeypadEnter: return Key::Enter;
    case ImGuiKey_Escape: return Key::Escape;
    case ImGuiKey_LeftCtrl: return Key::ControlLeft;
    case ImGuiKey_RightCtrl: return Key::ControlRight;
    case ImGuiKey_LeftShift: return Key::ShiftLeft;
    case ImGuiKey_RightShift: return Key::ShiftRight;
    case ImGuiKey_LeftAlt: return Key::AltLeft;
    case ImGuiKey_RightAlt: return Key::AltRight;
    case ImGuiKey_LeftSuper: return Key::SuperLeft;
    case ImGuiKey_RightSuper: return Key::SuperRight;
    case ImGuiKey_Menu: return Key::Menu;
    case ImGuiKey_Apostrophe: return Key::Quote;
    case ImGuiKey_Comma: return Key::Comma;
    case ImGuiKey_Minus:
    case ImGuiKey_KeypadSubtract: return Key::Minus;
    case ImGuiKey_Period:
    case ImGuiKey_KeypadDecimal: return Key::Period;
    case ImGuiKey_Slash:
    case ImGuiKey_KeypadDivide: return Key::Slash;
    case ImGuiKey_Semicolon: return Key::Semicolon;
    case ImGuiKey_Equal:
    case ImGuiKey_KeypadEqual: return Key::Equals;
    case ImGuiKey_KeypadAdd: return Key::Plus;
    case ImGuiKey_LeftBracket: return Key::OpenBracket;
    case ImGuiKey_Backslash: return Key::Backslash;
    case ImGuiKey_RightBracket: return Key::CloseBracket;
    case ImGuiKey_GraveAccent: return Key::Backtick;
    case ImGuiKey_CapsLock: return Key::CapsLock;
    case ImGuiKey_ScrollLock: return Key::ScrollLock;
    case ImGuiKey_NumLock: return Key::NumLock;
    case ImGuiKey_PrintScreen: return Key::PrintScreen;
    case ImGuiKey_Pause: return Key::Pause;
    case ImGuiKey_AppBack: return Key::BrowserBack;
    case ImGuiKey_AppForward: return Key::BrowserForward;
    case ImGuiKey_Oem102: return Key::IntlBackslash;
    default: return std::nullopt;
  }
}

// Caps Lock, Num Lock and Fn count as modifiers here, while Scroll Lock counts as an ordinary key.
bool is_modifier_key(Key key) {
  switch (key) {
    case Key::ShiftLeft:
    case Key::ShiftRight:
    case Key::ControlLeft:
    case Key::ControlRight:
    case Key::AltLeft:
    case Key::AltRight:
    case Key::SuperLeft:
    case Key::SuperRight:
    case Key::CapsLock:
    case Key::NumLock:
    case Key::Fn: return true;
    default: return false;
  }
}

// Takes modifiers in any order and needs exactly one key: "Shift + Cmd + s" gives S with command
// and shift set. Modifier words are case-sensitive, so "cmd" is tried as a key name and fails the
// whole chord.
std::optional<Chord> parse(std::string_view text) {
  std::optional<Key> key;
  Modifiers modifiers;
  for (std::string_view raw : split_plus(text)) {
    const std::string_view part = trim(raw);
    // Empty parts are passed over. "Cmd++" therefore leaves no key and gives nullopt; the plus key
    // has to be spelled "Plus".
    if (part.empty()) continue;
    if (part == "Cmd") {
      modifiers.command = true;
    } else if (part == "Alt") {
      modifiers.alt = true;
    } else if (part == "Ctrl") {
      modifiers.ctrl = true;
    } else if (part == "Shift") {
      modifiers.shift = true;
    } else {
      // A second key makes the text invalid instead of replacing the first.
      if (key) return std::nullopt;
      key = key_named(part);
      if (!key) return std::nullopt;
    }
  }
  if (!key) return std::nullopt;
  return Chord{*key, modifiers};
}

// Writes the modifiers in a fixed order, Cmd, Ctrl, Alt, Shift, with the key last, so equal
// presses give equal text. Without distinguish_ctrl, ctrl and both command flags all become "Cmd":
// ctrl, shift and S give "Cmd+Shift+S", but "Ctrl+Shift+S" with it.
std::string chord_of(Key key, const Modifiers& modifiers, bool distinguish_ctrl) {
  std::string out;
  auto add = [&](std::string_view part) {
    if (!out.empty()) out += '+';
    out += part;
  };
  if (distinguish_ctrl) {
    if (modifiers.command || modifiers.mac_cmd) add("Cmd");
    if (modifiers.ctrl) add("Ctrl");
  } else if (modifiers.ctrl || modifiers.command || modifiers.mac_cmd) {
    add("Cmd");
  }
  if (modifiers.alt) add("Alt");
  if (modifiers.shift) add("Shift");
  add(key_text(key));
  return out;
}

// Compares meaning, not spelling: "Shift+Cmd+/" equals "Cmd+Shift+Slash". Text that doesn't parse
// equals nothing, not even itself.
bool same_chord(std::string_view a, std::string_view b) {
  const auto left = parse(a);
  const auto right = parse(b);
  if (!left || !right) return false;
  // `parse` never sets mac_cmd, so whole-record equality compares the five that count.
  return *left == *right;
}

// Off Apple, "Cmd+Shift+S" is shown as "Ctrl+Shift+S". Parts are compared untrimmed, so the words
// are recognised only without spaces around the plus signs.
std::string shortcut_label(std::string_view text, bool apple) {
  if (apple) return std::string(text);
  const auto parts = split_plus(text);
  bool has_cmd = false;
  for (std::string_view part : parts) {
    // A chord that names Ctrl can't be matched off Apple, as matches() refuses it, so its label is
    // empty.
    if (part == "Ctrl") return {};
    has_cmd = has_cmd || part == "Cmd";
  }
  if (!has_cmd) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '+';
    out += parts[i] == "Cmd" ? std::string_view("Ctrl") : parts[i];
  }
  return out;
}

// Does the same swap inside running text: "Press Cmd+S" becomes "Press Ctrl+S", while a "Cmd" with
// no plus beside it stays.
std::string platform_keys(std::string_view text, bool apple) {
  std::string out(text);
  if (apple) return out;
  // "Cmd" as a word joined to a chord by "+" on either side.
  for (std::size_t at = out.find("Cmd"); at != std::string::npos; at = out.find("Cmd", at + 1)) {
    // The cast matters because isalnum() is undefined for negative values, which bytes of UTF-8
    // text can be where char is signed.
    const bool word_start = at == 0 || !std::isalnum(static_cast<unsigned char>(out[at - 1]));
    const bool joined = (at + 3 < out.size() && out[at + 3] == '+') || (at > 0 && out[at - 1] == '+');
    const bool word_end = at + 3 == out.size() || !std::isalnum(static_cast<unsigned char>(out[at + 3]));
    if (word_start && word_end && joined) out.replace(at, 3, "Ctrl");
  }
  return out;
}

// Alt, shift and command must agree exactly, so an extra modifier held down prevents a match.
// mac_cmd is not compared.
bool matches(std::string_view text, Key key, const Modifiers& modifiers, bool apple) {
  const auto chord = parse(text);
  if (!chord || chord->key != key) return false;
  const Modifiers& want = chord->modifiers;
  if (want.alt != modifiers.alt || want.shift != modifiers.shift || want.command != modifiers.command) return false;
  if (apple) return want.ctrl == modifiers.ctrl;
  // Off Apple the pressed ctrl flag isn't looked at: a press with both command and ctrl set still
  // matches "Cmd+S".
  return !want.ctrl;
}

}  // namespace davud_ui::shortcuts
