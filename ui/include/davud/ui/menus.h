#pragma once
// The menu layer's launch and focus-return duties: the crash guard at start,
// the cached effects list, and the background plug-in scans.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "davud/ui/menus/guard_section.h"
#include "davud/ui/menus/vst3_scan.h"

namespace davud_ui {
struct MenuState;
}

namespace davud_ui::menus {

// Replaces the cached effects list of `menus` and raises its change flag.
void set_vst3_effects(MenuState& menus, std::optional<nlohmann::ordered_json> effects);

}  // namespace davud_ui::menus
