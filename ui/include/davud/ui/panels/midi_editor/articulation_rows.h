#pragma once
// The Articulations window's working rows: adding one, and the list "Done" sends.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace davud_ui::panels::midi_editor {

using ArticulationRows = std::vector<std::pair<std::string, std::uint8_t>>;

inline constexpr std::size_t kMostArticulations = 48;

bool can_add_row(const ArticulationRows& rows);
// Appends an empty row: key 24 (C0) on an empty list, else one above the last, at most 127.
void add_row(ArticulationRows& rows);
// {"track", "set"}: each row with a name left after trimming, trimmed.
nlohmann::ordered_json done_params(std::uint64_t track, const ArticulationRows& rows);

}  // namespace davud_ui::panels::midi_editor
