/*
 * Maintains a newest-first list of path strings without duplicates and builds a short display
 * label from a path. Both work on the text alone and never look at the disk.
 */
#include "davud/ui/dialogs/recent.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace davud_ui::dialogs::recent {

namespace {

// dump() throws on text that is not UTF-8, so serializing a string doubles as the check.
bool valid_utf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

bool same(std::string_view a, std::string_view b) { return a == b; }

bool note(std::vector<std::string>& list, std::string_view path) {
  if (path.empty()) return false;
  if (!list.empty() && list.front() == path) return false;
  std::erase_if(list, [&](const std::string& entry) { return same(entry, path); });
  list.insert(list.begin(), std::string(path));
  if (list.size() > kMaxRecent) list.resize(kMaxRecent);
  return true;
}

std::string label(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  const std::string name = p.filename().string();
  std::string stem;
  if (!name.empty() && name != ".." && name != ".") {
    const auto dot = name.rfind('.');
    // Drops the last extension: "a.tar.gz" gives "a.tar", while ".abc" keeps its leading dot and
    // stays whole.
    stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  }
  if (stem.empty() || !valid_utf8(stem)) stem = std::string(path);
  const std::filesystem::path parent = p.parent_path();
  const std::string folder = parent.filename().string();
  // A file directly under the root has a parent with no filename, so "/a.kelx" gives just "a".
  if (parent != p && !folder.empty() && valid_utf8(folder)) return stem + " - " + folder;
  return stem;
}

}  // namespace davud_ui::dialogs::recent
