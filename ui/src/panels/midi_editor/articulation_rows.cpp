/*
 * Edits the Articulations window's rows up to a fixed maximum, and turns them into command
 * parameters, with names trimmed and blank rows left out.
 */
#include "davud/ui/panels/midi_editor/articulation_rows.h"

#include <algorithm>

#include "davud/ui/records/updates/text.h"

namespace davud_ui::panels::midi_editor {

bool can_add_row(const ArticulationRows& rows) { return rows.size() < kMostArticulations; }

void add_row(ArticulationRows& rows) {
  if (!can_add_row(rows)) return;
  // The first row gets key 24 and a later one the key after the last row's, held at 127.
  const int key = rows.empty() ? 24 : std::min(rows.back().second + 1, 127);
  rows.emplace_back(std::string(), static_cast<std::uint8_t>(key));
}

nlohmann::ordered_json done_params(std::uint64_t track, const ArticulationRows& rows) {
  using Json = nlohmann::ordered_json;
  Json set = Json::array();
  for (const auto& [name, key] : rows) {
    const std::string_view trimmed = updates::text::trim(name);
    if (trimmed.empty()) continue;
    set.push_back(Json{{"name", std::string(trimmed)}, {"key", key}});
  }
  return Json{{"track", track}, {"set", std::move(set)}};
}

}  // namespace davud_ui::panels::midi_editor
