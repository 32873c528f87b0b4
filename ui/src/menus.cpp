/*
 * Stores a new VST3 effect list twice, parsed for the shared Effects menu and raw in the menu
 * state, then marks that state changed.
 */
#include "davud/ui/menus.h"

#include <utility>

#include "davud/ui/menus/effects.h"
#include "davud/ui/menus/menu_state.h"

namespace davud_ui::menus {

void set_vst3_effects(MenuState& menus, std::optional<nlohmann::ordered_json> effects) {
  set_vst3_effects(effects ? fx_entries(*effects) : std::nullopt);
  menus.vst3_effects = std::move(effects);
  menus.changed = true;
}

}  // namespace davud_ui::menus
