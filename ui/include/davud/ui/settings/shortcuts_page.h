#pragma once
// The Shortcuts page of the Settings window: the key-map flavour, a search
// over every command with its key, giving a command a key of the user's own
// by pressing it, taking a key away or back to the key map's, and the fixed
// keys of the flavour.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/records/shortcuts/chord.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::windows {

// One line of the command list.
struct KeyRow {
  std::string label;
  std::string path;
  std::string keys;
  std::string id;
  bool own = false;
};

// The command list for a search text (lower-cased inside), the command
// being captured, and the platform: rows with keys first, at most 160.
std::vector<KeyRow> key_rows(std::string_view search, const std::optional<std::string>& captured, bool apple);

struct FixedKey {
  std::string key;
  std::string title;
  std::string description;
  friend bool operator==(const FixedKey&, const FixedKey&) = default;
};
// The fixed keys of a flavour that match the search.
std::vector<FixedKey> fixed_keys(keymap::Keymap keymap, bool apple, std::string_view search);

// What a key pressed during a capture does.
struct CaptureOutcome {
  bool ends = true;
  std::optional<std::string> key;  // handed to give_key: "" takes the key away
  friend bool operator==(const CaptureOutcome&, const CaptureOutcome&) = default;
};
CaptureOutcome captured(const shortcuts::Chord& chord, bool apple);

// The first key pressed in this frame that counts (modifier keys alone do not),
// with the modifiers held; typed text of the frame is dropped.
std::optional<shortcuts::Chord> pressed_chord(bool apple);

// Runs "ui.key" and tells the user about keys taken from other commands.
void give_key(AppCore& core, std::string_view command, const std::optional<std::string>& key);
// The translated label of the first command with this id; the id when none has it.
std::string command_name(std::string_view id);
// The notice after `key` was given and `took_from` lost it; none when nothing is said.
std::optional<std::string> took_notice(const std::optional<std::string>& key, const nlohmann::ordered_json& reply,
                                       bool apple);

void shortcuts_body(AppCore& core, davud_kit::ui::Context& kit);

}  // namespace davud_ui::panels::windows
