#include "guardian_list.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "davud/plugin_formats/kept_file.h"
#include "davud/json/codec.h"

namespace davud_plugin_guard::guardian_list_detail {

namespace {

namespace fs = std::filesystem;

// A list of a few hundred entries; anything far larger is not one.
constexpr std::uintmax_t kMaxListBytes = 4 * 1024 * 1024;

// Each entry [id, reason], [id, reason, the plug-in's own name] or [id,
// reason, name, track]; lists written before names were kept have two texts.
using Entries = std::vector<std::vector<std::string>>;

}  // namespace

std::vector<BlockedPlugin> read(const std::filesystem::path& folder) {
  std::vector<BlockedPlugin> list;
  const fs::path file = folder / kListName;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxListBytes) return list;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto entries = davud_json::from_text<Entries>(text);
  if (!entries) return list;
  for (auto& entry : *entries) {
    if (entry.size() < 2 || entry.size() > 4) continue;
    std::string& id = entry[0];
    if (id.empty() || id.size() > kMaxIdBytes) continue;
    if (std::ranges::any_of(list, [&](const BlockedPlugin& b) { return b.id == id; })) continue;
    entry.resize(4);
    list.push_back({std::move(id), std::move(entry[1]), std::move(entry[2]), std::move(entry[3])});
  }
  return list;
}

bool write(const std::filesystem::path& folder, const std::vector<BlockedPlugin>& list) {
  Entries entries;
  for (const BlockedPlugin& b : list) {
    entries.push_back({b.id, b.reason});
    if (!b.name.empty() || !b.track.empty()) entries.back().push_back(b.name);
    if (!b.track.empty()) entries.back().push_back(b.track);
  }
  return davud_plugin_formats::replace_file(folder / kListName, davud_json::to_text(entries) + "\n").has_value();
}

}  // namespace davud_plugin_guard::guardian_list_detail
