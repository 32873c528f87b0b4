#pragma once
// The type-to-filter row at the top of a menu and the keyboard-driven list
// of results below it. The caller decides what the rows are and what a
// choice does; the search supplies the text, the highlighted row, the keys,
// the scrolling list and the choice. Its state lives in the kit's memory
// under the search's id and starts fresh whenever the menu was not shown in
// the previous pass.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "davud/ui/widgets/region.h"

namespace davud_ui::mix_window::plugin_menu {

// What the search keeps between frames under its id.
struct SearchMemory {
  std::string text;  // as typed
  std::size_t highlight = 0;
  std::uint64_t pass = 0;  // the pass that last showed the search
};

// The typed text trimmed at both ends and lower-cased.
std::string search_query(std::string_view typed);
// Whether a memory entry stored at `stored_pass` still holds at `pass`.
bool search_lasts(std::optional<std::uint64_t> stored_pass, std::uint64_t pass);
// The highlight after this frame's arrow keys, clamped to the rows.
std::size_t moved_highlight(std::size_t highlight, bool up, bool down, std::size_t total);
// The row Enter chooses: only with a query, Enter and at least one row.
std::optional<std::size_t> keyed_choice(std::string_view query, bool enter, std::size_t total, std::size_t highlight);

struct MenuSearch {
  std::string query;
  widgets::Id id = 0;
  std::size_t highlight = 0;
  bool up = false;
  bool down = false;
  bool enter = false;

  // Draws the search field (`width` points, the rest of the line when
  // negative) and reads the keys.
  static MenuSearch show(widgets::Kit& kit, widgets::Id id, std::string_view hint, float width = -1.0F);
  // True when the query is in `text` lower-cased; an empty query matches all.
  bool matches(std::string_view text) const;

  struct Chosen {
    std::optional<std::size_t> chosen;
    std::size_t index = 0;  // the chosen row, else the highlight
  };
  // The scrolling list of `total` rows at most `max_height` high; only the
  // visible rows ask `label` for their text. `also_selected` marks a row the
  // caller shows as current while the query is empty.
  Chosen rows(widgets::Kit& kit, std::size_t total, float max_height, const std::function<std::string(std::size_t)>& label,
              const std::function<bool(std::size_t)>& also_selected = {});
};

// One row of a menu list: a selectable line, white text when selected; true
// when clicked or activated from the keyboard.
bool menu_row(widgets::Kit& kit, bool selected, std::string_view text);

}  // namespace davud_ui::mix_window::plugin_menu
