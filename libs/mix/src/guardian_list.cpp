/*
 * Loads and saves the list of blocked plug-ins as JSON text, one id and reason pair per entry, in
 * a single file in the given folder. Loading filters what it finds while saving writes entries as
 * they are, so one that breaks the loading rules is gone after the next load.
 */
#include "guardian_list.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "davud/plugin_formats/kept_file.h"
#include "davud/json/codec.h"

namespace davud_mix::guardian::list_detail {

namespace list_file_detail {

namespace fs = std::filesystem;

// A list of a few hundred entries; anything far larger is not one.
constexpr std::uintmax_t kMaxListBytes = 4 * 1024 * 1024;

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace list_file_detail

std::vector<BlockedPlugin> read(const std::filesystem::path& folder) {
  using namespace list_file_detail;
  std::vector<BlockedPlugin> list;
  const fs::path file = folder / kListName;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  // A missing or oversized file gives an empty list, as does text that does not parse, so the
  // caller cannot tell these from a list without entries.
  if (ec || size > kMaxListBytes) return list;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto pairs = davud_json::from_text<Pairs>(text);
  if (!pairs) return list;
  for (auto& [id, reason] : *pairs) {
    if (id.empty() || id.size() > kMaxIdBytes) continue;
    // The first entry for an id wins, and its reason is the one kept.
    if (std::ranges::any_of(list, [&](const BlockedPlugin& b) { return b.id == id; })) continue;
    list.push_back({std::move(id), std::move(reason)});
  }
  return list;
}

bool write(const std::filesystem::path& folder, const std::vector<BlockedPlugin>& list) {
  list_file_detail::Pairs pairs;
  for (const BlockedPlugin& b : list) pairs.emplace_back(b.id, b.reason);
  return davud_plugin_formats::replace_file(folder / kListName, davud_json::to_text(pairs) + "\n").has_value();
}

}  // namespace davud_mix::guardian::list_detail
