#pragma once
// The UI-side command runner: the commands that concern only the
// application's windows and preferences, asked before the engine on the road
// of every command. Its parameters are read leniently: a member counts only
// with the expected JSON type, anything else is as if it were not given.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::ui_commands {

using Json = nlohmann::ordered_json;
// None: not a UI-side id (the caller asks the engine); else an error text or a result.
using Outcome = std::optional<std::expected<Json, std::string>>;

// Member `value` when it is a JSON boolean.
std::optional<bool> flag_param(const Json& params);
// A member that is a JSON number holding a non-negative integer.
std::optional<std::uint64_t> count_param(const Json& params, std::string_view name);
// A member that is a JSON string.
std::optional<std::string> name_param(const Json& params, std::string_view name);
// Set-or-toggle: `value` sets the field, otherwise it is inverted; {"value": new state}.
Json set_or_toggle(bool& field, const Json& params);

// The window and panel commands (show flags, main window, settings pages).
Outcome window_command(SoundApp& app, std::string_view id, const Json& params);
// The preferences, console sections, layouts and configurations.
Outcome settings_command(SoundApp& app, std::string_view id, const Json& params);
// Opens, closes or toggles the Settings window at the page named by `tab`:
// {"value": open, "tab": page}.
Json settings_window(SoundApp& app, const Json& params);

}  // namespace davud_ui::ui_commands

namespace davud_ui::menus {

// Recognition order: docking ids, the extra windows' ids, the runner's own
// tables (windows, settings, tracks and clips), the `window.assist_master_`
// family, the key commands; anything else is not handled.
ui_commands::Outcome run_ui_command(SoundApp& app, std::string_view id, const ui_commands::Json& params);

}  // namespace davud_ui::menus
