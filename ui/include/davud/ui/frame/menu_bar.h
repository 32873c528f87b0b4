#pragma once
// The main window's menu bar: the application menu, one menu per top-level
// node of the menu tree, then the document title. Each item shows its
// translated label, a check mark, its chord in the active key map, and is
// greyed out when it cannot run; a pick goes to `invoke_menu`.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "davud/ui/menus/aliases.h"
#include "davud/ui/menus/menu_node.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::menus {

inline constexpr float kBarHeight = 24.0f;
// The toolkit window the bar is drawn in.
inline constexpr const char* kBarWindow = "menu_bar";

// Draws the bar along the top of the main viewport, `width` wide, and runs
// whatever the user picks.
void menu_bar(SoundApp& app, float width);
// Draws one node inside an open menu: a submenu, or an item.
void menu_node(SoundApp& app, const MenuNode& node, std::span<const Alias> aliases);

// "Undo <step>" / "Can't Undo" for edit.undo, likewise for edit.redo; none otherwise.
std::optional<std::string> live_label(const SoundApp& app, std::optional<std::string_view> id);
// The chord in effect for a command id under the active key map; none when it has none.
std::optional<std::string> item_chord(std::string_view id);
// The bar's title: the session name, " *" while unsaved, then " - Console" or " - Timeline".
std::string title_text(const SoundApp& app);

}  // namespace davud_ui::menus
