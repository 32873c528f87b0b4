#pragma once
// The Effects menu's data: the built-in processors by category, the scanned
// VST3 effects of other makers by vendor under "VST3", and the map from every
// effect item's path back to its processor id. One process-wide record,
// guarded by its own lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/menus/menu_node.h"

namespace davud_ui::menus {

// One scanned VST3 effect class as the menu knows it.
struct FxEntry {
  std::string id;
  std::string name;
  std::string vendor;
  bool operator==(const FxEntry&) const = default;
};

// The entries of a stored list: objects with the three string members or
// three-string arrays; an entry of another form is skipped. None for null.
std::optional<std::vector<FxEntry>> fx_entries(const nlohmann::ordered_json& list);

// Replaces the VST3 effects list (none: no scan has published one yet).
void set_vst3_effects(std::optional<std::vector<FxEntry>> list);

// What the Effects menu was last built from: the VST3 list's revision and the
// CLAP effects found (none before the first CLAP scan).
struct EffectsStamp {
  std::uint64_t vst3_revision = 0;
  std::optional<std::vector<FxEntry>> clap;
};
// Brings `stamp` up to what the Effects menu is built from now; false when
// nothing changed, and then nothing is allocated.
bool restamp(EffectsStamp& stamp);

// The children of the Effects menu; replaces the path map.
std::vector<MenuNode> effects_nodes();
// The processor id of an effect item on the menu now on screen.
std::optional<std::string> effect_for_path(std::string_view path);

}  // namespace davud_ui::menus
