/*
 * Builds the Effects menu and finds the plug-in id behind a chosen menu path. The VST3 list is
 * handed in through set_vst3_effects and kept in one shared object under a mutex, while CLAP
 * effects are read from the CLAP registry. effects_nodes makes the tree and, in the same pass, the
 * path-to-id map that effect_for_path searches. restamp tells a caller that keeps a built menu
 * whether either list has changed since its last stamp.
 */
#include "davud/ui/menus/effects.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>

#include "davud/clap_host/registry.h"
#include "davud/dsp/registry.h"
#include "davud/ui/house/house.h"

namespace davud_ui::menus {

namespace {

struct EffectsMenu {
  std::mutex mutex;
  // No value means that no list was given, which compares as different from an empty list.
  std::optional<std::vector<FxEntry>> list;
  // Moves on with every change of `list`, so a kept menu knows when to be built again.
  std::uint64_t revision = 0;
  // From full menu path to plug-in id, replaced as a whole by each effects_nodes call. std::less<>
  // lets a string_view be looked up without making a string.
  std::map<std::string, std::string, std::less<>> paths;
};

EffectsMenu& effects_menu() {
  static EffectsMenu menu;
  return menu;
}

// Indexed by the category's number, so the order has to follow davud_dsp::Category; kCategoryOrder
// holds indices into this table.
constexpr std::array<std::string_view, davud_dsp::kCategoryCount> kCategoryLabels = {
    "EQ", "Dynamics", "Pitch", "Reverb", "Delay", "Modulation", "Saturation", "Dither", "Instrument", "Utility"};
// Instruments never get a submenu; Pitch comes after Saturation.
constexpr std::array<std::size_t, 9> kCategoryOrder = {0, 1, 3, 4, 5, 6, 2, 7, 9};

constexpr std::string_view kEffectsPrefix = "Effects > ";
constexpr std::string_view kVst3Path = "Effects > VST3";
constexpr std::string_view kScanPath = "Effects > VST3 > Scan Plug-ins...";
constexpr std::string_view kClapPath = "Effects > CLAP";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Groups entries under one node per run of equal vendors and adds each leaf's path to `paths`.
// Vendor "Acme" and name "Verb" give the prefix, "Acme" and "Verb" joined by kPathJoin.
std::vector<MenuNode> vendor_nodes(const std::vector<FxEntry>& list, std::map<std::string, std::string, std::less<>>& paths,
                                   std::string_view prefix = kVst3Path) {
  // The program's own plug-ins are listed under their categories, not again here.
  std::vector<FxEntry> sorted;
  for (const auto& entry : list) {
    if (!house::shadows(entry.name)) sorted.push_back(entry);
  }
  // Grouping looks only at the last node, so the entries of a vendor have to be brought together
  // first. Case is ignored, and equal pairs keep the order they came in.
  std::ranges::stable_sort(sorted, [](const FxEntry& a, const FxEntry& b) {
    return std::pair(lower(a.vendor), lower(a.name)) < std::pair(lower(b.vendor), lower(b.name));
  });
  std::vector<MenuNode> vendors;
  for (const auto& entry : sorted) {
    const std::string vendor = entry.vendor.empty() ? std::string("Other") : entry.vendor;
    std::string vendor_path = std::string(prefix) + std::string(kPathJoin) + vendor;
    std::string item_path = vendor_path + std::string(kPathJoin) + entry.name;
    paths[item_path] = entry.id;
    MenuNode leaf{entry.name, std::move(item_path), {}};
    // Only consecutive entries of one vendor share a node.
    if (!vendors.empty() && vendors.back().path == vendor_path) {
      vendors.back().children.push_back(std::move(leaf));
    } else {
      vendors.push_back(MenuNode{vendor, std::move(vendor_path), {std::move(leaf)}});
    }
  }
  return vendors;
}

}  // namespace

// Reads a list whose items are objects with id, name and vendor, or arrays of those three texts in
// that order. Other items are skipped; only a list that is not an array gives no value.
std::optional<std::vector<FxEntry>> fx_entries(const nlohmann::ordered_json& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<FxEntry> out;
  for (const auto& item : list) {
    if (item.is_object()) {
      const auto id = item.find("id");
      const auto name = item.find("name");
      const auto vendor = item.find("vendor");
      if (id == item.end() || name == item.end() || vendor == item.end() || !id->is_string() ||
          !name->is_string() || !vendor->is_string()) {
        continue;
      }
      out.push_back({id->get<std::string>(), name->get<std::string>(), vendor->get<std::string>()});
    } else if (item.is_array() && item.size() == 3 && item[0].is_string() && item[1].is_string() &&
               item[2].is_string()) {
      out.push_back({item[0].get<std::string>(), item[1].get<std::string>(), item[2].get<std::string>()});
    }
  }
  return out;
}

void set_vst3_effects(std::optional<std::vector<FxEntry>> list) {
  auto& menu = effects_menu();
  std::lock_guard lock(menu.mutex);
  // An equal list leaves the revision alone, so kept menus are not rebuilt for nothing.
  if (menu.list == list) return;
  menu.list = std::move(list);
  ++menu.revision;
}

namespace {

// True when the CLAP effects found are `kept`, in order.
bool same_clap(const std::optional<std::vector<davud_clap_host::ClapDescriptor>>& found, const std::optional<std::vector<FxEntry>>& kept) {
  // No scan result and an empty one count as different.
  if (found.has_value() != kept.has_value()) return false;
  if (!found) return true;
  std::size_t at = 0;
  for (const auto& d : *found) {
    if (d.is_instrument) continue;
    // More effects were found than were kept; this also guards the index below.
    if (at == kept->size()) return false;
    const FxEntry& entry = (*kept)[at++];
    if (entry.id != d.id || entry.name != d.name || entry.vendor != d.vendor) return false;
  }
  return at == kept->size();
}

}  // namespace

// Brings the stamp up to date and returns whether it was behind, so a second call with no change
// between gives false. Both lists are looked at even when the first has moved, or the stamp would
// stay old for CLAP.
bool restamp(EffectsStamp& stamp) {
  bool moved = false;
  {
    auto& menu = effects_menu();
    std::lock_guard lock(menu.mutex);
    moved = menu.revision != stamp.vst3_revision;
    stamp.vst3_revision = menu.revision;
  }
  // The menu's lock has ended with the block above, so the two locks are not held together here.
  auto& clap = davud_clap_host::registry::registry();
  std::lock_guard lock(clap.mutex);
  const auto& found = clap.registry.found;
  if (same_clap(found, stamp.clap)) return moved;
  stamp.clap.reset();
  if (found) {
    stamp.clap.emplace();
    for (const auto& d : *found) {
      if (!d.is_instrument) stamp.clap->push_back({d.id, d.name, d.vendor});
    }
  }
  return true;
}

std::vector<MenuNode> effects_nodes() {
  auto& menu = effects_menu();
  std::lock_guard lock(menu.mutex);
  std::map<std::string, std::string, std::less<>> paths;
  std::vector<MenuNode> nodes;
  for (const std::size_t code : kCategoryOrder) {
    const std::string_view label = kCategoryLabels[code];
    const std::string category_path = std::string(kEffectsPrefix) + std::string(label);
    MenuNode category{std::string(label), category_path, {}};
    // The program's own plug-ins come first in their category.
    for (const auto& plugin : house::of_category(static_cast<davud_dsp::Category>(code))) {
      std::string path = category_path + std::string(kPathJoin) + plugin.name;
      paths[path] = plugin.id;
      category.children.push_back(MenuNode{plugin.name, std::move(path), {}});
    }
    for (const auto* info : davud_dsp::builtin_infos()) {
      if (info->is_instrument || static_cast<std::size_t>(info->category) != code) continue;
      std::string path = category_path + std::string(kPathJoin) + info->name;
      paths[path] = info->id;
      category.children.push_back(MenuNode{info->name, std::move(path), {}});
    }
    if (!category.children.empty()) nodes.push_back(std::move(category));
  }
  MenuNode vst3{"VST3", std::string(kVst3Path), {MenuNode{"Scan Plug-ins...", std::string(kScanPath), {}}}};
  if (menu.list) {
    for (auto& vendor : vendor_nodes(*menu.list, paths)) vst3.children.push_back(std::move(vendor));
  }
  nodes.push_back(std::move(vst3));
  // The CLAP effects the CLAP scan found (nothing is scanned to build the menu).
  if (const auto clap_found = davud_clap_host::registry::cached()) {
    std::vector<FxEntry> clap_effects;
    for (const auto& d : *clap_found) {
      if (!d.is_instrument) clap_effects.push_back({d.id, d.name, d.vendor});
    }
    if (!clap_effects.empty()) nodes.push_back(MenuNode{"CLAP", std::string(kClapPath), vendor_nodes(clap_effects, paths, kClapPath)});
  }
  // Stored only once complete, so paths of plug-ins that have gone are dropped with the old map.
  menu.paths = std::move(paths);
  return nodes;
}

std::optional<std::string> effect_for_path(std::string_view path) {
  // Takes and drops the lock within each call: effects_nodes below locks the same mutex, which is
  // not recursive.
  const auto lookup = [&]() -> std::optional<std::string> {
    auto& menu = effects_menu();
    std::lock_guard lock(menu.mutex);
    const auto found = menu.paths.find(path);
    if (found == menu.paths.end()) return std::nullopt;
    return found->second;
  };
  if (auto id = lookup()) return id;
  // The menu may not have been built since its lists last changed.
  (void)effects_nodes();
  return lookup();
}

}  // namespace davud_ui::menus
