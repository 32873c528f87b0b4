/*
 * Builds the lists behind the plug-in menus and carries out what the user picks. Built-in modules,
 * house plug-ins and the cached VST3 and CLAP scans are filtered into rows, which are then grouped
 * by vendor for submenus or matched against a search text. The menu functions run once per ImGui
 * frame and return the id picked in that frame, if there was one. A successful pick runs an engine
 * command and leaves a window key in the shared state, which open_just_put later takes to open the
 * window.
 */
#include "davud/ui/mix_window/plugin_menu.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/clap_host/registry.h"
#include "davud/dsp/registry.h"
#include "davud/engine/cmd/mix/inserts.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/text_case.h"
#include "davud/vst3_host/registry.h"

namespace davud_ui::mix_window::plugin_menu {

namespace {

using Json = nlohmann::ordered_json;
using davud_dsp::Category;

// Sorted by `key`, equal keys keeping their order.
template <class T, class Key>
void sort_by(std::vector<T>& rows, Key key) {
  // The key is worked out again for each comparison, so it has to give the same result for the
  // same row.
  std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
}

// Works on its own copy, so the id it came from keeps its underscores. An id like "low_cut" can
// then be found by typing "low cut".
std::string blank_underscores(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// Both menus keep their lists within the window, and never below 160 points.
float menu_height() { return std::max(ImGui::GetMainViewport()->WorkSize.y - 80.0F, 160.0F); }

// Closing the popup clears the way for the scan's own question.
void scan_button(widgets::Kit& kit) {
  if (ImGui::Button(std::string(i18n::tr("Scan Plug-ins...")).c_str())) {
    menus::ask_vst3_scan(kit);
    ImGui::CloseCurrentPopup();
  }
}

// A scroll area for `count` menu entries, at most as high as the menus may be.
bool begin_scroll(const char* salt, std::size_t count) {
  // With a pitch of 24, three entries need 3 * 24 + 4 = 76, while a long list stops at menu_height
  // and scrolls. The caller must call EndChild even when this returns false, as ImGui requires.
  const float pitch = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
  const float height = std::min(menu_height(), pitch * static_cast<float>(count) + 4.0F);
  return ImGui::BeginChild(salt, ImVec2(240.0F, height));
}

}  // namespace

std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view id) { return davud_engine::cmd::clap::plugin_info(id); }

// Looks among the built-ins first, then lets the id's prefix choose which cached scan to search.
// Without a scan, or when it does not hold the id, the id itself is the name, so a slot still
// shows something.
std::string slot_name(std::string_view id) {
  if (const auto* info = davud_dsp::plugin_info(id)) return info->name;
  if (id.starts_with("vst3:")) {
    if (const auto found = davud_vst3_host::registry::cached()) {
      for (const auto& d : *found) {
        if (d.id == id) return d.name;
      }
    }
  } else if (id.starts_with(davud_clap_host::kIdPrefix)) {
    if (const auto found = davud_clap_host::registry::cached()) {
      for (const auto& d : *found) {
        if (d.id == id) return d.name;
      }
    }
  }
  return std::string(id);
}

// This is the order the picker lists the branches in, not the order of the enum. A category left
// out of this list gets no branch there.
std::vector<davud_dsp::Category> effect_categories() {
  using davud_dsp::Category;
  return {Category::Eq,         Category::Dynamics, Category::Reverb,     Category::Delay, Category::Modulation,
          Category::Harmonic,   Category::PitchShift, Category::Dither, Category::Other};
}

std::string_view category_label(davud_dsp::Category category) {
  // Indexed by the enum's value, so the labels must follow the enum's order. Too many labels fail
  // to compile, but too few leave empty ones at the end.
  static constexpr std::array<std::string_view, davud_dsp::kCategoryCount> kLabels{
      "EQ", "Dynamics", "Pitch", "Reverb", "Delay", "Modulation", "Saturation", "Dither", "Instrument", "Utility"};
  return kLabels[static_cast<std::size_t>(category)];
}

// House rows have an empty vendor, so search labels show none for them.
std::vector<MenuPlugin> house_plugins_in(const std::vector<house::HousePlugin>& house, bool instruments) {
  std::vector<MenuPlugin> rows;
  for (const auto& plugin : house) {
    if (plugin.is_instrument == instruments) rows.push_back({plugin.id, plugin.name, {}});
  }
  return rows;
}

std::vector<MenuPlugin> house_plugins(bool instruments) { return house_plugins_in(house::plugins(), instruments); }

namespace {

// Scanned plug-ins of one kind, VST3 or CLAP, less those a house plug-in shadows.
template <typename Descriptor>
std::vector<MenuPlugin> scanned_rows(const std::vector<Descriptor>& found, const std::vector<house::HousePlugin>& house,
                                     bool instruments) {
  std::vector<MenuPlugin> rows;
  for (const auto& descriptor : found) {
    // Shadowing goes by name, since a scanned plug-in's id is not passed to the check.
    if (descriptor.is_instrument != instruments || house::shadows_in(house, descriptor.name)) continue;
    rows.push_back({descriptor.id, descriptor.name, descriptor.vendor});
  }
  return rows;
}

}  // namespace

std::vector<MenuPlugin> vst3_plugins(const std::vector<davud_vst3_host::Vst3Descriptor>& found,
                                     const std::vector<house::HousePlugin>& house, bool instruments) {
  return scanned_rows(found, house, instruments);
}

std::vector<MenuPlugin> clap_plugins(const std::vector<davud_clap_host::ClapDescriptor>& found,
                                     const std::vector<house::HousePlugin>& house, bool instruments) {
  return scanned_rows(found, house, instruments);
}

// Built-ins come first, sorted by name, followed by house, VST3 and CLAP plug-ins in one mixed
// list. A scan that has not run adds nothing.
std::vector<SearchRow> search_rows(std::string_view query, bool instruments, const std::vector<house::HousePlugin>& house,
                                   const std::optional<std::vector<davud_vst3_host::Vst3Descriptor>>& found,
                                   const std::optional<std::vector<davud_clap_host::ClapDescriptor>>& clap_found) {
  const text_case::LowerCase lower;
  // Only the text is lowered, so the query must already be in lower case. An empty query is found
  // in every text.
  const auto holds = [&](std::string_view text) { return lower(text).find(query) != std::string::npos; };

  std::vector<const davud_dsp::PluginInfo*> built_in;
  for (const auto* info : davud_dsp::builtin_infos()) {
    if (info->is_instrument != instruments) continue;
    // A built-in can also be found by its category: "reverb" lists the modules of that category
    // whatever their names.
    if (holds(info->name) || holds(category_label(info->category)) || holds(blank_underscores(info->id))) {
      built_in.push_back(info);
    }
  }
  sort_by(built_in, [&](const davud_dsp::PluginInfo* info) { return lower(info->name); });

  struct Hosted {
    MenuPlugin plugin;
    std::string_view source;
  };
  std::vector<Hosted> hosted;
  for (auto& plugin : house_plugins_in(house, instruments)) hosted.push_back({std::move(plugin), "DAVUD"});
  if (found) {
    for (auto& plugin : vst3_plugins(*found, house, instruments)) hosted.push_back({std::move(plugin), "VST3"});
  }
  if (clap_found) {
    for (auto& plugin : clap_plugins(*clap_found, house, instruments)) hosted.push_back({std::move(plugin), "CLAP"});
  }
  // Filtering before the sort and label steps spares both the rows that do not match. Hosted
  // plug-ins match by name or vendor, not by category.
  std::erase_if(hosted, [&](const Hosted& row) { return !holds(row.plugin.name) && !holds(row.plugin.vendor); });
  // The source settles equal names, so a CLAP plug-in comes before the VST3 one of the same name.
  sort_by(hosted, [&](const Hosted& row) { return std::pair(lower(row.plugin.name), row.source); });

  std::vector<SearchRow> rows;
  for (const auto* info : built_in) rows.push_back({info->id, info->name});
  for (const auto& row : hosted) {
    // A VST3 plug-in "Glow" from vendor "Abc" reads "Glow - Abc (VST3)"; without a vendor the
    // middle part is dropped.
    std::string label = row.plugin.name;
    if (!row.plugin.vendor.empty()) label += " - " + row.plugin.vendor;
    label += " (" + std::string(row.source) + ")";
    rows.push_back({row.plugin.id, std::move(label)});
  }
  return rows;
}

VendorList vendor_list(std::vector<MenuPlugin> rows) {
  const text_case::LowerCase lower;
  // Ordering by vendor and then by name lets vendor_menus list each vendor's plug-ins
  // alphabetically without sorting again.
  sort_by(rows, [&](const MenuPlugin& row) { return std::pair(lower(row.vendor), lower(row.name)); });
  VendorList list;
  for (const auto& row : rows) {
    if (list.vendors.empty() || list.vendors.back() != row.vendor) list.vendors.push_back(row.vendor);
  }
  // The rows are moved only now, because the loop above still reads them.
  list.rows = std::move(rows);
  return list;
}

// On failure the error goes to the status and just_put stays as it was, so no window opens for a
// plug-in that was not put in.
void put_insert(AppCore& core, davud_model::TrackId track, std::uint64_t slot, std::string_view id) {
  const auto done = core.run("mix.insert", Json{{"track", track.value}, {"slot", slot}, {"plugin", id}});
  if (!done) {
    core.status = done.error();
    return;
  }
  core.state.just_put = WindowKey{track.value, slot};
}

void put_instrument(AppCore& core, davud_model::TrackId track, std::string_view id) {
  const auto done = core.run("mix.instrument", Json{{"track", track.value}, {"plugin", id}});
  if (!done) {
    core.status = done.error();
    return;
  }
  // An instrument has no insert slot, so kInstrumentSlot stands in the key to tell its window from
  // those of the track's inserts.
  core.state.just_put = WindowKey{track.value, kInstrumentSlot};
}

void open_just_put(AppCore& core) {
  // Taking the key out while reading it makes each pick open its window once, however often this
  // runs.
  const auto key = std::exchange(core.state.just_put, std::nullopt);
  if (!key) return;
  auto& open = core.state.plugin_windows;
  // The windows pass opens a hosted plug-in's own editor through the player.
  if (std::find(open.begin(), open.end(), *key) == open.end()) open.push_back(*key);
  core.repaint_wanted = true;
}

// Returns the id clicked in this frame, or nullopt. The trail, when set, is called right after
// each menu or item is submitted, while that is still ImGui's last item.
std::optional<std::string> vendor_menus(widgets::Kit& /*kit*/, const std::vector<MenuPlugin>& rows,
                                        std::string_view empty_text, const MenuTrail& trail) {
  if (rows.empty()) {
    // Passing both ends prints the view without needing a terminating zero.
    ImGui::TextUnformatted(empty_text.data(), empty_text.data() + empty_text.size());
    return std::nullopt;
  }
  const VendorList list = vendor_list(rows);
  std::optional<std::string> chosen;
  if (begin_scroll("vendors", list.vendors.size())) {
    for (std::size_t v = 0; v < list.vendors.size(); ++v) {
      const auto& vendor = list.vendors[v];
      const std::string label = vendor.empty() ? std::string("Unknown vendor") : vendor;
      // The index keeps two menus apart whose labels are equal, such as an empty vendor and one
      // really called "Unknown vendor".
      ImGui::PushID(static_cast<int>(v));
      const bool open = ImGui::BeginMenu(label.c_str());
      if (trail) trail(label);
      if (open) {
        // The count is needed before the rows are drawn, because it sets the scroll area's height.
        const auto count = static_cast<std::size_t>(
            std::count_if(list.rows.begin(), list.rows.end(), [&](const MenuPlugin& row) { return row.vendor == vendor; }));
        if (begin_scroll("plugins", count)) {
          for (const auto& row : list.rows) {
            if (row.vendor != vendor) continue;
            // Plug-ins of one vendor may share a name, so the id makes each item distinct.
            ImGui::PushID(row.id.c_str());
            if (ImGui::MenuItem(row.name.c_str())) chosen = row.id;
            if (trail) trail(label + " > " + row.name);
            ImGui::PopID();
          }
        }
        // EndChild runs whatever begin_scroll returned, but EndMenu only when BeginMenu returned
        // true; ImGui asks for exactly this pairing.
        ImGui::EndChild();
        ImGui::EndMenu();
      }
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  return chosen;
}

// The VST3 menu is there even before a scan, with the scan button inside. The CLAP menu appears
// only once its scan has run.
std::optional<std::string> hosted_menus(widgets::Kit& kit, bool instruments, const MenuTrail& trail) {
  const std::string label(i18n::tr("VST3"));
  const bool open = ImGui::BeginMenu(label.c_str());
  if (trail) trail(label);
  std::optional<std::string> chosen;
  if (open) {
    const auto found = davud_vst3_host::registry::cached();
    if (!found) {
      scan_button(kit);
    } else {
      // An empty trail is handed on as empty: a lambda wrapped around it would test as set and
      // then call nothing. The lambda holds references to locals, so it must not outlive this
      // call.
      const MenuTrail below =
          trail ? MenuTrail([&](const std::string& path) { trail(label + " > " + path); }) : MenuTrail();
      chosen = vendor_menus(kit, vst3_plugins(*found, house::plugins(), instruments), "No VST3 plugins found", below);
    }
    ImGui::EndMenu();
  }
  // The CLAP plug-ins the CLAP scan found, once it has run.
  if (const auto clap_found = davud_clap_host::registry::cached()) {
    const std::string clap_label(i18n::tr("CLAP"));
    const bool clap_open = ImGui::BeginMenu(clap_label.c_str());
    if (trail) trail(clap_label);
    if (clap_open) {
      const MenuTrail below =
          trail ? MenuTrail([&](const std::string& path) { trail(clap_label + " > " + path); }) : MenuTrail();
      // Assigned only when something was picked, so an open CLAP menu does not wipe out a VST3
      // pick.
      if (auto picked = vendor_menus(kit, clap_plugins(*clap_found, house::plugins(), instruments),
                                     "No CLAP plugins found", below)) {
        chosen = std::move(picked);
      }
      ImGui::EndMenu();
    }
  }
  return chosen;
}

std::optional<std::string> plugin_search(widgets::Kit& kit, MenuSearch& search, bool instruments, float max_height) {
  const auto found = davud_vst3_host::registry::cached();
  const std::vector<SearchRow> rows =
      search_rows(search.query, instruments, house::plugins(), found, davud_clap_host::registry::cached());
  std::optional<std::string> chosen;
  const auto picked =
      search.rows(kit, rows.size(), max_height, [&](std::size_t i) { return rows[i].label; });
  // The chosen index refers to the rows built in this same call, so it must be resolved before
  // they go.
  if (picked.chosen) chosen = rows[*picked.chosen].id;
  if (rows.empty()) ImGui::TextDisabled("No matches");
  // The search still works without a VST3 scan, over the other sources; the button below the
  // results offers to add the rest.
  if (!found) {
    ImGui::Separator();
    ImGui::PushFont(nullptr, ImGui::GetFontSize() * 0.85F);
    scan_button(kit);
    ImGui::PopFont();
  }
  return chosen;
}

void instrument_menu(AppCore& core, widgets::Kit& kit, davud_model::TrackId track, const MenuTrail& trail) {
  namespace ui = davud_kit::ui;
  // The search's id includes the track, so menus of different tracks do not share their state.
  MenuSearch search = MenuSearch::show(kit, ui::derive(0, "instrument-search", track.value), "Search instruments\xE2\x80\xA6");
  std::optional<std::string> chosen;
  // Typing replaces the submenus with a flat result list, and clearing the text brings them back.
  if (!search.query.empty()) {
    chosen = plugin_search(kit, search, true, 320.0F);
  } else {
    const std::string built_in(i18n::tr("Built-in"));
    const bool open = ImGui::BeginMenu(built_in.c_str());
    if (trail) trail(built_in);
    if (open) {
      for (const auto* info : davud_dsp::builtin_infos()) {
        if (!info->is_instrument) continue;
        if (ImGui::MenuItem(info->name.c_str())) chosen = info->id;
        if (trail) trail(built_in + " > " + info->name);
      }
      ImGui::EndMenu();
    }
    if (auto hosted = hosted_menus(kit, true, trail)) chosen = std::move(hosted);
  }
  // In most frames nothing is picked and the menu stays open. After a pick it closes even if the
  // command failed, with the error left in the status.
  if (!chosen) return;
  put_instrument(core, track, *chosen);
  ImGui::CloseCurrentPopup();
}

}  // namespace davud_ui::mix_window::plugin_menu
