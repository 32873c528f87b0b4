#pragma once
// The command palette: a search over every engine and UI command, listed
// with its menu path and its chord in effect, the best matches first; a pick
// runs the command as its menu item would.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/ui/app_core.h"

namespace davud_ui::palette {

inline constexpr std::size_t kMaxRows = 14;

struct Entry {
  std::string id;
  std::string label;
  std::string path;   // menu parts joined by " › "; "" without a menu place
  std::string chord;  // the chord text in effect; "" for none
};

// Every engine command in table order, then every UI command.
std::vector<Entry> entries();
// The entries for a query, best first, at most 14: a substring scores 1000
// minus its position, letters found in order 500 minus the letters passed
// over; entries matching neither way are dropped.
std::vector<Entry> rank(std::vector<Entry> list, std::string_view query);
// The score of one entry, or none when it does not match.
std::optional<long long> score(const Entry& entry, std::string_view query);
// Down, Up and a shorter list move the highlighted row, which stays within the list.
std::size_t step_index(std::size_t index, std::size_t rows, bool down, bool up);

// What the palette uses of the application besides its core: its typed text
// and highlighted row, kept while it is open, and the menu items it runs.
struct Host {
  AppCore& core;
  std::string& query;
  std::size_t& index;
  // Runs the command as the menu item at `path` (its parts joined by " > ") would.
  std::function<void(std::string_view id, std::string_view path)> invoke_menu;
};

// Runs a picked command as its menu item would and closes the palette.
void pick(const Host& host, std::string_view id);
// Per frame: draws the palette while it is open.
void show(const Host& host);

// The rows drawn in the last frame the palette showed, for the window's report.
struct DrawnRow {
  std::string id;
  std::array<float, 4> rect{};  // left, top, right, bottom in screen points
  bool highlighted = false;
};
std::vector<DrawnRow> drawn_rows(const AppCore& core);

}  // namespace davud_ui::palette
