#pragma once
// The UI aliases: (menu path, command id) for the menu items that the
// catalogue binds to no engine command. Consulted together with the
// catalogue by whoever turns a menu path into a command.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace davud_ui::menus {

using Alias = std::pair<std::string, std::string>;  // (menu path, command id)

// The UI command table's menu rows, the console sections, the clip-effect
// renders and the fixed window items, in this order; a new list per call.
std::vector<Alias> ui_aliases();
// The window items: (path, id) rows whose pick runs their id whatever id the
// caller gave; the last group of the aliases.
const std::vector<std::pair<std::string_view, std::string_view>>& window_items();
// The console-section group alone, made once and kept.
const std::vector<Alias>& mix_view_aliases();
// The catalogue's coverage report given the aliases.
nlohmann::ordered_json coverage();

}  // namespace davud_ui::menus
