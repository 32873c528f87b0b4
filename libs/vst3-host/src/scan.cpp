/*
 * Turns search roots into a sorted list of .vst3 paths, finds the shared object inside a bundle,
 * and maps a plug-in's sub-category names to one of the program's categories. find_bundles runs
 * walk over the roots with one result list and one entry budget for all of them, so a large early
 * root leaves less for the later ones. The directory searches take their failures as error codes,
 * so an unreadable folder is passed over and the search goes on.
 */
#include "davud/vst3_host/scan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "davud/vst3_host/descriptor.h"

namespace davud_vst3_host::scan {

namespace fs = std::filesystem;

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Folds A to Z by hand, so the answer does not change with the process locale.
           const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

// Compares what follows the last dot of the file name: "Gain.VST3" matches "vst3". A name with its
// last dot in front has no extension, so the folder ".vst3" in the home directory is walked as a
// root and not taken for a bundle.
bool extension_is(const fs::path& path, std::string_view wanted) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "..") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return equal_ignoring_case(std::string_view(name).substr(dot + 1), wanted);
}

}  // namespace

bool has_bundle_extension(const fs::path& path) { return extension_is(path, "vst3"); }

std::vector<fs::path> os_search_paths(std::optional<std::string_view> home, const fs::path& system_root) {
  std::vector<fs::path> roots;
  if (home && !home->empty()) roots.push_back(fs::path(*home) / ".vst3");
  // These parts must stay without a leading slash: joining an absolute path would replace
  // system_root.
  roots.push_back(system_root / "usr/lib/vst3");
  roots.push_back(system_root / "usr/local/lib/vst3");
  return roots;
}

std::vector<fs::path> default_search_paths() {
  const char* home = std::getenv("HOME");
  const char* system_root = std::getenv("DAVUD_SYSTEM_PLUGIN_ROOT");
  std::vector<fs::path> roots = os_search_paths(home ? std::optional<std::string_view>(home) : std::nullopt,
                                                system_root ? fs::path(system_root) : fs::path("/"));
  if (const char* extra = std::getenv("VST3_PATH")) {
    std::string_view rest(extra);
    while (true) {
      const auto colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) roots.emplace_back(std::string(entry));
      // Has to come before remove_prefix: npos + 1 wraps to 0, and the last entry would be added
      // forever.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return roots;
}

void walk(const fs::path& folder, int depth, std::vector<fs::path>& bundles, std::size_t& budget) {
  if (depth > kMaxDepth || bundles.size() >= kMaxBundles) return;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (budget == 0 || bundles.size() >= kMaxBundles) break;
    --budget;
    const fs::path entry = it->path();
    std::error_code status_error;
    const fs::file_status status = fs::status(entry, status_error);
    if (status_error) continue;
    // Comes before the directory check, so a bundle that is a folder is added whole and not
    // searched inside.
    if (has_bundle_extension(entry)) {
      bundles.push_back(entry);
      continue;
    }
    std::error_code link_error;
    // status follows links, so symlink_status is asked as well. Linked folders are not entered,
    // which keeps a link to a parent folder from sending the walk round in circles.
    if (fs::is_directory(status) && !fs::is_symlink(fs::symlink_status(entry, link_error))) {
      walk(entry, depth + 1, bundles, budget);
    }
  }
}

std::vector<fs::path> find_bundles(const std::vector<fs::path>& roots) {
  std::size_t budget = kEntryBudget;
  std::vector<fs::path> bundles;
  for (const auto& root : roots) {
    std::error_code error;
    if (has_bundle_extension(root) && fs::exists(fs::status(root, error))) {
      // This push does not look at kMaxBundles, so the list is cut once more at the end.
      bundles.push_back(root);
      continue;
    }
    walk(root, 0, bundles, budget);
  }
  // unique drops neighbours only, so equal paths must be brought together first. The stable sort
  // keeps them in search order, and the one found first stays.
  std::stable_sort(bundles.begin(), bundles.end(),
                   [](const fs::path& a, const fs::path& b) { return path_components(a) < path_components(b); });
  bundles.erase(std::unique(bundles.begin(), bundles.end(), same_path), bundles.end());
  if (bundles.size() > kMaxBundles) bundles.resize(kMaxBundles);
  return bundles;
}

std::optional<fs::path> bundle_binary(const fs::path& bundle) {
  std::error_code error;
  const fs::file_status link = fs::symlink_status(bundle, error);
  if (error) return std::nullopt;
  // A single-file plug-in is its own binary. The link status is used here, so a symlink to a file
  // is refused below, while a symlink to a bundle folder is followed.
  if (fs::is_regular_file(link)) return bundle;
  const fs::file_status status = fs::status(bundle, error);
  if (error || !fs::is_directory(status)) return std::nullopt;
  const fs::path architecture = bundle / "Contents" / kArchitectureFolder;
  // "Gain.vst3" is expected to hold "Gain.so"; other .so files count only when that one is absent.
  const fs::path expected = architecture / (bundle.stem().string() + ".so");
  if (fs::is_regular_file(expected, error)) return expected;
  std::vector<fs::path> candidates;
  fs::directory_iterator it(architecture, error);
  if (error) return std::nullopt;
  for (; it != fs::directory_iterator() && candidates.size() < 64; it.increment(error)) {
    if (error) break;
    std::error_code entry_error;
    const fs::file_status entry = fs::symlink_status(it->path(), entry_error);
    if (entry_error || !fs::is_regular_file(entry)) continue;
    if (extension_is(it->path(), "so")) candidates.push_back(it->path());
  }
  if (candidates.empty()) return std::nullopt;
  // Directory order is unspecified; sorting makes the pick repeatable.
  std::sort(candidates.begin(), candidates.end(),
            [](const fs::path& a, const fs::path& b) { return path_components(a) < path_components(b); });
  return candidates.front();
}

std::vector<std::string> split_sub_categories(std::string_view text) {
  std::vector<std::string> pieces;
  // "Fx| |EQ" gives "Fx" and "EQ": blank pieces are dropped and do not count towards the limit of
  // 32.
  while (pieces.size() < 32) {
    const auto bar = text.find('|');
    const std::string_view piece = trim(text.substr(0, bar));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return pieces;
}

davud_dsp::Category category_from_sub_categories(const std::vector<std::string>& sub_categories) {
  using davud_dsp::Category;
  if (sub_categories.empty()) return Category::Other;
  if (equal_ignoring_case(sub_categories.front(), "Instrument")) return Category::Instrument;
  struct Row {
    std::array<std::string_view, 2> names;
    Category category;
  };
  static constexpr std::array<Row, 7> kRows = {{
      {{"Filter", "EQ"}, Category::Eq},
      {{"Dynamics", ""}, Category::Dynamics},
      {{"Reverb", ""}, Category::Reverb},
      {{"Delay", ""}, Category::Delay},
      {{"Modulation", ""}, Category::Modulation},
      {{"Distortion", ""}, Category::Harmonic},
      {{"Pitch Shift", ""}, Category::PitchShift},
  }};
  // Rows are the outer loop, so table order decides and not the plug-in's order: {"Delay",
  // "Filter"} gives Eq. "Instrument" counts only in first place, checked above.
  for (const Row& row : kRows) {
    for (const auto& sub : sub_categories) {
      for (std::string_view name : row.names) {
        if (!name.empty() && equal_ignoring_case(sub, name)) return row.category;
      }
    }
  }
  return Category::Other;
}

}  // namespace davud_vst3_host::scan
