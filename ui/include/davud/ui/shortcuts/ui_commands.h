#pragma once
// The UI command table (the UI-side commands with their labels, menu places
// and default chords), the combined command list that the shortcut editor,
// the palette and `ui.key` work on, matching a press against the chords in
// effect, and the two commands that change the user's own chords.

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/ui/records/shortcuts/chord.h"

namespace davud_engine::cmd {
struct CommandSpec;
}

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::shortcuts {

// One row of the UI command table. `menu_path` is "" when the command has no
// fixed menu place; `chord` is the default chord under the default key map.
struct UiCommand {
  std::string_view id;
  std::string_view label;
  std::string_view menu_path;
  std::optional<std::string_view> chord;
};

// The rows in table order: a press matching several rows runs the first.
std::span<const UiCommand> ui_command_table();

// A command's chord under the default key map, read from where it is kept:
// an engine command's row, else the UI command table. None for a command
// without one and for an id of neither table. Every reader of default chords
// (menus, palette, shortcut editor, key handling) asks here.
std::optional<std::string_view> default_chord(const davud_engine::cmd::CommandSpec& row);
std::optional<std::string_view> default_chord(std::string_view id);

// One entry of the combined list: every engine command in the engine table's
// order, then every UI command.
struct KeyCommand {
  std::string id;
  std::string label;
  std::vector<std::string> path;
  std::optional<std::string> default_chord;
};
const std::vector<KeyCommand>& key_commands();

// The first engine command whose chord in effect matches the press.
std::optional<std::string> command_for(Key key, const Modifiers& modifiers, bool apple);
// The first UI command whose chord in effect matches the press.
std::optional<std::string> ui_command_for(Key key, const Modifiers& modifiers, bool apple);
// Runs a UI command chosen by a key; its outcome is dropped.
void run_ui_key(AppCore& core, std::string_view id);

// "ui.key": gives a command a chord of the user's own, takes its key away
// ("") or gives it back the key map's (null or "default").
std::expected<nlohmann::ordered_json, std::string> key_command(AppCore& core, const nlohmann::ordered_json& params);
// "ui.keys_reset": drops the active key map's own chords.
nlohmann::ordered_json keys_reset_command(AppCore& core);
// Brings the UI thread's key-map store in step with the settings.
void refresh_store(const AppCore& core);

// The key capture slot: the command whose new key is being captured.
void take_key_for(davud_kit::ui::Context& kit, std::optional<std::string> id);

}  // namespace davud_ui::shortcuts
