#pragma once
// Shortcut chords in their one text form ("Cmd+Shift+K", "Alt+N", "Space"):
// reading, writing, comparing and the label shown beside a command. The key
// codes are the toolkit's keys in a fixed order; ImGui's keys map onto them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

namespace davud_ui::shortcuts {

enum class Key : std::uint16_t {
  Down, Left, Right, Up, Escape, Tab, Backspace, Enter,
  Space, Insert, Delete, Home, End, PageUp, PageDown, Copy,
  Cut, Paste, Colon, Comma, Backslash, Slash, Pipe, Questionmark,
  Exclamationmark, OpenBracket, CloseBracket, OpenCurlyBracket, CloseCurlyBracket, Backtick, Minus, Period,
  Plus, Equals, Semicolon, Quote, Num0, Num1, Num2, Num3,
  Num4, Num5, Num6, Num7, Num8, Num9, A, B,
  C, D, E, F, G, H, I, J,
  K, L, M, N, O, P, Q, R,
  S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8,
  F9, F10, F11, F12, F13, F14, F15, F16,
  F17, F18, F19, F20, F21, F22, F23, F24,
  F25, F26, F27, F28, F29, F30, F31, F32,
  F33, F34, F35, BrowserBack, BrowserForward, BrowserRefresh, BrowserSearch, BrowserHome,
  BrowserFavorites, BrowserStop, MediaPlayPause, MediaTrackNext, MediaTrackPrevious, MediaStop, AudioVolumeMute, AudioVolumeDown,
  AudioVolumeUp, LaunchMail, LaunchApp1, LaunchApp2, ShiftLeft, ShiftRight, ControlLeft, ControlRight,
  AltLeft, AltRight, SuperLeft, SuperRight, IntlBackslash, CapsLock, NumLock, ScrollLock,
  PrintScreen, Pause, Menu, Fn, Eject, Help, Power, Sleep,
  Clear,
};
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Clear) + 1;

// The modifier flags of a press. `command` is the platform's command modifier
// (Ctrl on Linux, where a Ctrl press sets both `ctrl` and `command`).
struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;
  bool operator==(const Modifiers&) const = default;
};

struct Chord {
  Key key = Key::Space;
  Modifiers modifiers;
  bool operator==(const Chord&) const = default;
};

// The key's name ("Down", "F5", "9", "K", "Backtick").
std::string_view key_name(Key key);
// How the key is written in chord text: the seven keys , / [ ] . = ' as
// their character, every other key by its name.
std::string_view key_text(Key key);
// The key-name lookup: every key name, the arrows also as "ArrowDown"...,
// single letters in either case, and punctuation keys as their character.
std::optional<Key> key_named(std::string_view name);
// The key an ImGui key stands for; none for mouse, gamepad and modifier-only entries
// the chords have no name for.
std::optional<Key> from_imgui(ImGuiKey key);
// Whether the key is a modifier key itself (ShiftLeft, ControlLeft, CapsLock, Fn...).
bool is_modifier_key(Key key);

// Reads a chord text; none when the text is not exactly one key with modifier words.
std::optional<Chord> parse(std::string_view text);
// Writes the chord text of a press, modifiers in the order Cmd, Ctrl, Alt, Shift.
std::string chord_of(Key key, const Modifiers& modifiers, bool distinguish_ctrl);
// Both texts read as chords and name the same one (key, alt, ctrl, shift, command).
bool same_chord(std::string_view a, std::string_view b);
// The label beside a menu item: off Apple systems "Cmd" shows as "Ctrl", and a
// chord that names the Apple Control key has no label.
std::string shortcut_label(std::string_view text, bool apple);
// A text for people that names chords ("Record (Cmd+R)"), with the keys of
// the system it runs on: off Apple systems each "Cmd" of a chord reads "Ctrl".
std::string platform_keys(std::string_view text, bool apple);
// Whether the chord text matches a press: key, alt, shift and command equal;
// ctrl compared only on Apple systems, elsewhere a chord naming Ctrl never matches.
bool matches(std::string_view text, Key key, const Modifiers& modifiers, bool apple);

}  // namespace davud_ui::shortcuts
