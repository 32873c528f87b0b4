#pragma once
// Which family of key bindings the shortcuts follow (the flavour), the
// flavours' chord tables, and the UI thread's store of the active flavour and
// of the user's own chords that every key lookup reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/json/codec.h"
#include "davud/ui/document/reading.h"

namespace davud_model::session {
enum class Tool : std::uint8_t;
}

namespace davud_ui::keymap {

enum class Keymap : std::uint8_t { Reaper, ProTools, Logic };
inline constexpr std::array<std::string_view, 3> keymap_words{"reaper", "pro_tools", "logic"};

std::string_view word(Keymap keymap);

// A flavour name typed by a user or sent by a caller: white space around it is
// trimmed, case is ignored, blanks and hyphens count as underscores, and
// "logic_pro" is also logic. None for any other name.
std::optional<Keymap> parse(std::string_view text);

// Command id -> chord text ("" takes the command's key away).
using ChordMap = std::map<std::string, std::string>;

// One row of a flavour's chord table.
struct FlavourRow {
  std::string_view id;
  std::string_view chord;
};
// The flavour's main rows and its window rows (consulted only for ids the main rows lack).
std::span<const FlavourRow> flavour_rows(Keymap keymap);
std::span<const FlavourRow> flavour_window_rows(Keymap keymap);

// ---- the UI thread's store (per-thread values) ----
void set_active(Keymap keymap);
Keymap active();
// Replaces the active flavour's own chords; none (nullptr) empties them. An
// equal map changes nothing, so the per-frame refresh costs one comparison.
void set_own(const ChordMap* own);
// The interned copy of a chord text; it stays valid until the process ends.
std::string_view kept(std::string_view text);
// The number of interned chord texts.
std::size_t kept_count();
// The user's own chord for a command under the active flavour: "" when the
// user took its key away, none when the user gave it no own chord.
std::optional<std::string_view> own_key(std::string_view id);
// Every own chord that is not "", by ascending byte order of the id.
std::vector<std::pair<std::string, std::string_view>> own_keys();

// The flavour's chord for a command whose default chord (under the default
// flavour) is `fallback`. The other flavours ignore the default.
std::optional<std::string_view> map_key(std::string_view id, std::optional<std::string_view> fallback);
// The chord in effect: the own chord when there is one, else the flavour's.
std::optional<std::string_view> shortcut_of(std::string_view id, std::optional<std::string_view> fallback);
// The key a text names for what `command` does ("": an action with no
// command of its own), where `usual` is the key the tables or the fixed keys
// give it: the user's own chord for the command when they gave one (none when
// they took its key away), else `usual` unless one of the user's own chords
// took that key for another command; none when no key does it.
std::optional<std::string> key_in_effect(std::string_view command, std::string_view usual);
// The label of the key that picks the edit mode at `index` of the edit-modes popup.
std::string mode_key(std::size_t index);
// The label of the key that picks a tool; none for the re-time tools.
std::optional<std::string_view> tool_key(davud_model::session::Tool tool);

}  // namespace davud_ui::keymap

template <>
struct davud_json::Codec<davud_ui::keymap::Keymap> {
  static void write(Writer& writer, davud_ui::keymap::Keymap keymap);
  static Result<davud_ui::keymap::Keymap> read(Reader& reader);
};
