#pragma once
// The menu bar's tree, built from the engine's menu catalogue: hidden entries
// dropped, the Effects menu in place of the catalogue's render
// menu and the Recent Projects submenu put into the File menu. Also the
// process-wide list of recent projects the File menu offers.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/ui/menus/menu_node.h"

namespace davud_ui::menus {

inline constexpr std::size_t kMaxRecentProjects = 8;
// The File menu's recent items live below this path; the placeholder is the
// path followed by " > " and nothing more.
inline constexpr std::string_view kRecentPath = "File > Recent Projects";
inline constexpr std::string_view kRecentPrefix = "File > Recent Projects > ";

// False when the hidden-path list hides `path` or a menu it lies in.
bool shown(std::string_view path);
// True when a separator is drawn right below `node` among `siblings` (never
// below the last entry of a menu).
bool divides(std::span<const MenuNode> siblings, const MenuNode& node);

// Keeps the first 8 paths; an equal list changes (and allocates) nothing.
void set_recent_projects(std::span<const std::string> paths);
// A copy of the recent-projects list.
std::vector<std::string> recent_projects();

// The tree for a given catalogue, Effects children and recent list: what
// `tree` does with the program's own.
std::vector<MenuNode> tree_of(std::span<const std::string> catalogue_paths, std::vector<MenuNode> effects,
                              std::span<const std::string> recent);
// The whole tree anew from the built-in catalogue.
std::vector<MenuNode> tree();
// The same tree, kept between calls and built again only when the language,
// the recent list or the effects it lists have changed since: the menu bar
// asks for it every frame.
std::shared_ptr<const std::vector<MenuNode>> kept_tree();

}  // namespace davud_ui::menus
