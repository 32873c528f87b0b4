/*
 * Builds the menu tree from the catalogue's flat paths and keeps the last result for reuse. Hidden
 * paths are dropped, the rest are split into nested nodes, then the effects and the recent
 * projects are put in place. kept_tree rebuilds only when the language, the recent list or the
 * effects have moved. It holds the kept tree's mutex while the recent list's mutex is taken, so
 * code holding the recent list's mutex must not call kept_tree.
 */
#include "davud/ui/menus/tree.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>

#include "davud/engine/catalog.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/menus/effects.h"

namespace davud_ui::menus {

namespace {

// An entry hides its own row and everything beneath it, so "AI Session" alone removes that whole
// menu.
constexpr std::array<std::string_view, 10> kHidden = {
    "Edit > Separate Stems...", "Studio > Mixing Console", "Assist > Auto Gain Staging", "Assist > Smart Mix",
    "Assist > Instant Routing", "Assist > Smart Session",  "Assist > Audio to MIDI",     "Assist > Match Tempo",
    "Assist > Smart Master",    "AI Session",
};

constexpr std::array<std::string_view, 18> kSeparated = {
    "File > New Project...",
    "File > Revert to Saved...",
    "File > Export Mix...",
    "File > Export",
    "Edit > Selection > Play Playback Range",
    "Edit > Mute",
    "View > Timeline Sections",
    "Track > Duplicate...",
    "Track > Mute Sends",
    "Track > Add Metronome Track",
    "Effects > Utility",
    "Effects > VST3 > Scan Plug-ins...",
    "Window > Layouts",
    "Window > Console in Separate Window",
    "Assist > DAVUD Assist...",
    "Assist > Match Tempo",
    "AI Session > Open AI Session...",
    "AI Session > Add String Section",
};

// Shared by all callers in the process; `mutex` guards both the list and its revision.
struct Recent {
  std::mutex mutex;
  std::vector<std::string> paths;
  // Moves on with every change of `paths`.
  std::uint64_t revision = 0;
};

// The last tree built and what it was built from.
struct Kept {
  // Held through a whole rebuild, so callers arriving together wait for one tree instead of each
  // building their own.
  std::mutex mutex;
  std::uint8_t lang = 0;
  std::uint64_t recent_revision = 0;
  EffectsStamp effects;
  // Handed out as a shared pointer to const, so a caller still drawing an old tree keeps it alive
  // after a newer one replaces it here.
  std::shared_ptr<const std::vector<MenuNode>> top;
};

Kept& kept_store() {
  static Kept tree;
  return tree;
}

Recent& recent_store() {
  static Recent list;
  return list;
}

std::uint64_t recent_revision() {
  auto& list = recent_store();
  std::lock_guard lock(list.mutex);
  return list.revision;
}

std::string tr_text(std::string_view english) { return std::string(i18n::tr(english)); }

// The file's name without its extension; the whole path when it has no file name.
std::string recent_label(const std::string& path) {
  const std::filesystem::path file(path);
  if (!file.has_filename()) return path;
  // Only the last extension goes: "Mix.v2.abc" becomes "Mix.v2".
  return file.stem().string();
}

// Walks down one segment at a time and adds the nodes that are missing. "File > Export > Stems"
// finds or makes "File", then "File > Export", then the full path, so paths with a common start
// share their parents and siblings keep catalogue order.
void add_path(std::vector<MenuNode>& top, std::string_view path) {
  std::vector<MenuNode>* level = &top;
  std::string prefix;
  std::size_t start = 0;
  while (true) {
    const auto at = path.find(kPathJoin, start);
    const std::string_view segment = path.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!prefix.empty()) prefix += kPathJoin;
    prefix += segment;
    auto found = std::find_if(level->begin(), level->end(), [&](const MenuNode& node) { return node.path == prefix; });
    if (found == level->end()) {
      // The label is translated but the path stays English, because paths are compared with fixed
      // English text elsewhere. push_back can move the nodes, so `found` is taken afresh
      // afterwards.
      level->push_back(MenuNode{tr_text(segment), prefix, {}});
      found = std::prev(level->end());
    }
    level = &found->children;
    if (at == std::string_view::npos) return;
    start = at + kPathJoin.size();
  }
}

MenuNode recent_menu(std::span<const std::string> paths) {
  MenuNode menu{tr_text("Recent Projects"), std::string(kRecentPath), {}};
  for (const auto& path : paths) {
    menu.children.push_back(MenuNode{recent_label(path), std::string(kRecentPrefix) + path, {}});
  }
  // The placeholder's path is the prefix with no project after it, which is how it is told from a
  // real entry.
  if (paths.empty()) menu.children.push_back(MenuNode{tr_text("No Recent Projects"), std::string(kRecentPrefix), {}});
  return menu;
}

}  // namespace

bool shown(std::string_view path) {
  for (const auto entry : kHidden) {
    if (path == entry) return false;
    // The two characters after the entry must be " >", so a sibling whose name merely begins
    // alike, such as "AI Session Notes", stays visible.
    if (path.size() > entry.size() + 1 && path.starts_with(entry) && path.substr(entry.size(), 2) == " >") return false;
  }
  return true;
}

bool divides(std::span<const MenuNode> siblings, const MenuNode& node) {
  // A node that ends its list gets no divider even if it is in the table, so no line is left with
  // nothing beyond it.
  if (siblings.empty() || siblings.back().path == node.path) return false;
  return std::ranges::find(kSeparated, std::string_view(node.path)) != kSeparated.end();
}

void set_recent_projects(std::span<const std::string> paths) {
  auto& recent = recent_store();
  // The min is required: taking more elements than the span holds is undefined behaviour.
  const std::span<const std::string> kept = paths.first(std::min(paths.size(), kMaxRecentProjects));
  std::lock_guard lock(recent.mutex);
  // Setting the same list again leaves the revision alone, which spares a rebuild of the kept
  // tree.
  if (std::ranges::equal(recent.paths, kept)) return;
  recent.paths.assign(kept.begin(), kept.end());
  ++recent.revision;
}

std::vector<std::string> recent_projects() {
  auto& recent = recent_store();
  std::lock_guard lock(recent.mutex);
  return recent.paths;
}

// Takes all its input as arguments and reads no shared list. Without a "Render" or "File" menu in
// the catalogue, the effects or the recent projects are left out.
std::vector<MenuNode> tree_of(std::span<const std::string> catalogue_paths, std::vector<MenuNode> effects,
                              std::span<const std::string> recent) {
  std::vector<MenuNode> top;
  for (const auto& path : catalogue_paths) {
    if (shown(path)) add_path(top, path);
  }
  for (auto& node : top) {
    if (node.path != "Render") continue;
    // Only the label changes; the path remains "Render". The catalogue's own children of this menu
    // are replaced, not added to.
    node.label = tr_text("Effects");
    node.children = std::move(effects);
    break;
  }
  for (auto& node : top) {
    if (node.path != "File") continue;
    // Stays 0 when "New Project..." is absent, which puts the recent menu first. If that row is at
    // index 0, the recent menu goes in at 1, right below it.
    std::size_t at = 0;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (node.children[i].path == "File > New Project...") {
        at = i + 1;
        break;
      }
    }
    node.children.insert(node.children.begin() + static_cast<std::ptrdiff_t>(at), recent_menu(recent));
    break;
  }
  return top;
}

std::vector<MenuNode> tree() {
  static const std::vector<std::string> catalogue = davud_engine::catalog::catalog();
  const auto recent = recent_projects();
  return tree_of(catalogue, effects_nodes(), recent);
}

std::shared_ptr<const std::vector<MenuNode>> kept_tree() {
  auto& kept = kept_store();
  std::lock_guard lock(kept.mutex);
  const std::uint8_t lang = i18n::CURRENT.load(std::memory_order_relaxed);
  // Read before tree() copies the list. If the list changes in between, the new tree is stored
  // under the older revision and the next call rebuilds; the other order could keep a stale tree.
  const std::uint64_t recent = recent_revision();
  // Called outside the condition below so that it runs every time, even when the language or the
  // recent list already forces a rebuild.
  const bool effects_moved = restamp(kept.effects);
  if (kept.top && !effects_moved && kept.lang == lang && kept.recent_revision == recent) return kept.top;
  kept.lang = lang;
  kept.recent_revision = recent;
  kept.top = std::make_shared<const std::vector<MenuNode>>(tree());
  return kept.top;
}

}  // namespace davud_ui::menus
