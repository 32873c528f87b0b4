#pragma once
// The lists from which the user chooses a processor (a built-in effect or
// instrument, a scanned VST3 plug-in, or one of the program's own plug-ins)
// and the operations that put the choice into a slot. A VST3 class that
// bears a house plug-in's name is never listed: the house plug-in stands in
// its place.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin_info.h"
#include "davud/model/ids.h"
#include "davud/ui/house/house.h"
#include "davud/ui/mix_window/menu_search.h"
#include "davud/clap_host/descriptor.h"
#include "davud/vst3_host/descriptor.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::mix_window::plugin_menu {

// The slot number of a track's instrument.
inline constexpr std::uint64_t kInstrumentSlot = std::numeric_limits<std::uint64_t>::max();

// One hosted processor as the menus list it.
struct MenuPlugin {
  std::string id;
  std::string name;
  std::string vendor;  // empty for house plug-ins
  friend bool operator==(const MenuPlugin&, const MenuPlugin&) = default;
};

// One line of the search list: what a click chooses and what it reads.
struct SearchRow {
  std::string id;
  std::string label;
  friend bool operator==(const SearchRow&, const SearchRow&) = default;
};

// ---- what the lists hold ----

// A built-in first, then the CLAP registry, then the VST3 registry.
std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view id);
// The name a slot shows for a processor id without loading anything: a
// built-in's, else the name the VST3 or CLAP scan found, else the id itself.
std::string slot_name(std::string_view id);
// EQ, Dynamics, Reverb, Delay, Modulation, Saturation, Pitch, Dither, Utility.
std::vector<davud_dsp::Category> effect_categories();
// "EQ", "Dynamics", "Pitch", ... "Utility": the text the search matches.
std::string_view category_label(davud_dsp::Category category);
// The house plug-ins of one kind, in list order, with an empty vendor.
std::vector<MenuPlugin> house_plugins(bool instruments);
std::vector<MenuPlugin> house_plugins_in(const std::vector<house::HousePlugin>& house, bool instruments);
// The scanned classes of one kind that no house plug-in shadows, in registry order.
std::vector<MenuPlugin> vst3_plugins(const std::vector<davud_vst3_host::Vst3Descriptor>& found,
                                     const std::vector<house::HousePlugin>& house, bool instruments);

// The scanned CLAP plug-ins of one kind that no house plug-in shadows, in registry order.
std::vector<MenuPlugin> clap_plugins(const std::vector<davud_clap_host::ClapDescriptor>& found,
                                     const std::vector<house::HousePlugin>& house, bool instruments);
// The search list for the query (trimmed and lower-cased): built-ins by
// name, category label or id (with "_" read as a blank), sorted by name;
// then house and VST3 rows by name or vendor, sorted by (name, source).
std::vector<SearchRow> search_rows(std::string_view query, bool instruments, const std::vector<house::HousePlugin>& house,
                                   const std::optional<std::vector<davud_vst3_host::Vst3Descriptor>>& found,
                                   const std::optional<std::vector<davud_clap_host::ClapDescriptor>>& clap_found = {});

// The rows sorted by (vendor, name) in lower case, and their vendors with
// adjacent exact duplicates once.
struct VendorList {
  std::vector<MenuPlugin> rows;
  std::vector<std::string> vendors;
};
VendorList vendor_list(std::vector<MenuPlugin> rows);

// ---- putting a processor into a slot ----

// `mix.insert` / `mix.instrument`; on success the slot is remembered so its
// window opens next frame, on failure the status line shows why.
void put_insert(AppCore& core, davud_model::TrackId track, std::uint64_t slot, std::string_view id);
void put_instrument(AppCore& core, davud_model::TrackId track, std::string_view id);
// Once a frame: opens the window of the processor a menu has just put.
void open_just_put(AppCore& core);

// ---- the menus ----

// Told of each entry just drawn, by its path within the menu (" > " between
// levels), so that a menu bar can say where its entries lie for scripts.
using MenuTrail = std::function<void(const std::string& path)>;

// The "VST3" submenu of one kind: vendor submenus, or "Scan Plug-ins..."
// before any scan. The id chosen this frame.
std::optional<std::string> hosted_menus(widgets::Kit& kit, bool instruments, const MenuTrail& trail = {});
std::optional<std::string> vendor_menus(widgets::Kit& kit, const std::vector<MenuPlugin>& rows, std::string_view empty_text,
                                        const MenuTrail& trail = {});
// The result list of a non-empty search.
std::optional<std::string> plugin_search(widgets::Kit& kit, MenuSearch& search, bool instruments, float max_height);
// A track's instrument menu; puts the chosen instrument itself.
void instrument_menu(AppCore& core, widgets::Kit& kit, davud_model::TrackId track, const MenuTrail& trail = {});

}  // namespace davud_ui::mix_window::plugin_menu
