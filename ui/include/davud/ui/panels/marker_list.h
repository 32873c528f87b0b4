#pragma once
// The Markers list: every marker of the project in time order, the one where
// the project is highlighted, two keys that add a marker or keep the
// selection, and per row a recall, a rename in place and a delete, each a
// named command.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/color.h"
#include "davud/model/markers.h"

namespace davud_ui {
struct AppCore;
}
namespace davud_model::session {
struct Session;
}

namespace davud_ui::panels::marker_list {

struct Row {
  std::string name;
  std::string position;  // the start in the main counter's format
  std::string length;    // a Selection's length in that format; empty otherwise
  std::optional<davud_model::Rgb> colour;
  std::uint32_t number = 0;
  bool selection = false;
  bool current = false;
};

// The markers sorted by (start, number), stably.
std::vector<const davud_model::markers::MarkerEntry*> sorted(std::span<const davud_model::markers::MarkerEntry> markers);
// The number of the last sorted marker that starts at or before `reference`.
std::optional<std::uint32_t> current_marker(std::span<const davud_model::markers::MarkerEntry* const> sorted,
                                            std::int64_t reference);
// The rows of the session's markers for a reference position.
std::vector<Row> rows(const davud_model::session::Session& session, std::int64_t reference);
// The live play position while playing, else the start of the edit selection.
std::int64_t reference_position(const AppCore& core);

// One "add" key; true when clicked.
bool add_key(std::string_view label, std::string_view hint);
// One row in the list's scroll area.
void marker_row(AppCore& core, const Row& row);
// The panel's body, drawn in the current window.
void marker_list(AppCore& core);

}  // namespace davud_ui::panels::marker_list
