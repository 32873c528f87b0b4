#pragma once
// Every menu pick ends here, whoever picked it: the command behind a menu
// path, the parameters the path implies, and the pick itself (a window, a
// picker or dialog first where the command needs one, else the command run).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/ui/menus/aliases.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::menus {

// The command of the item at `path`; none when nothing knows the path.
std::optional<std::string> command_for_path(std::string_view path, std::span<const Alias> aliases);
// The parameters `command` takes when picked through `path`; never fails.
nlohmann::ordered_json params_for(std::string_view path, std::string_view command);
// Runs the pick of the item `path` whose command is `id`. Failures go to the
// status line where the item's family says so, else they are dropped.
void invoke_menu(SoundApp& app, std::string_view id, std::string_view path);

}  // namespace davud_ui::menus
