/*
 * Turns an EditorBar record into positioned controls and menu rows, and turns points and command
 * numbers back into ids, row indices and actions. lay_out and menu_rows compute the rectangles
 * that control_at and menu_row_at test later, so a hit test must get the same vector that was
 * drawn. Nothing is kept between calls, and text widths come in through the measure callable.
 */
#include "davud/editor_window/bar.h"

#include <algorithm>
#include <variant>

namespace davud_editor_window::bar {

std::vector<Control> lay_out(const davud_dsp::EditorBar& bar, int client_width, const Measure& measure) {
  const bool step = bar.flags[can_step];
  std::vector<Control> row;
  if (bar.flags[show_bypass]) {
    row.push_back({.id = bypass, .label = bar.buttons[0], .kind = ControlKind::Toggle, .checked = bar.flags[bypassed]});
  }
  row.push_back({.id = previous, .label = "<", .enabled = step});
  row.push_back({.id = preset, .label = bar.label});
  row.push_back({.id = next, .label = ">", .enabled = step});
  row.push_back({.id = compare,
                 .label = bar.buttons[1],
                 .kind = ControlKind::Toggle,
                 .enabled = bar.extra_flag.has_value(),
                 .checked = bar.extra_flag.value_or(false)});
  row.push_back({.id = copy, .label = bar.buttons[2]});
  row.push_back({.id = paste, .label = bar.buttons[3], .enabled = bar.flags[can_paste]});

  int x = first_left;
  for (Control& c : row) {
    c.width = measure(c.label) + label_padding;
    // The floor keeps the controls to the right in place for any preset name up to 168 pixels wide
    // (190 - 22).
    if (c.id == preset) c.width = std::max(c.width, preset_min_width);
    // A 40-pixel caption in the first control gives width 62 at x = 10, so the second starts at
    // 78.
    c.x = x;
    x += c.width + control_gap;
  }
  if (bar.group) {
    // The right edge normally lies 10 pixels inside the client area (36 - 26). In a narrow window
    // x wins, already one gap past the last control, and the button may run off the edge.
    const int label_width = measure(bar.group->first);
    row.push_back({.id = extra,
                   .label = bar.group->first,
                   .enabled = bar.group->flag,
                   .x = std::max(x, client_width - label_width - extra_right_margin),
                   .width = label_width + extra_padding});
  }
  return row;
}

std::optional<int> control_at(const std::vector<Control>& controls, int x, int y) {
  for (const Control& c : controls) {
    if (c.enabled && x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height) return c.id;
  }
  return std::nullopt;
}

std::optional<davud_dsp::BarAction> action_for(int command) {
  using Kind = davud_dsp::BarAction::Kind;
  // Ids 1..7 must keep the order of BarButton: compare is 4 and gives index 3. The preset button,
  // id 8, falls through to no action.
  if (command >= bypass && command <= extra) {
    return davud_dsp::BarAction{Kind::Button, static_cast<std::size_t>(command - 1)};
  }
  if (command >= first_menu_command) {
    return davud_dsp::BarAction{Kind::MenuEntry, static_cast<std::size_t>(command - first_menu_command)};
  }
  return std::nullopt;
}

std::vector<MenuRow> menu_rows(const davud_dsp::EditorBar& bar) {
  std::vector<MenuRow> rows;
  int y = 0;
  for (const davud_dsp::BarItem& item : bar.items) {
    MenuRow row;
    if (const auto* entry = std::get_if<davud_dsp::BarEntry>(&item)) {
      row.label = entry->label;
      row.enabled = entry->enabled;
      row.checked = entry->checked;
      row.height = menu_entry_height;
    } else {
      row.separator = true;
      row.enabled = false;
      row.height = menu_separator_height;
    }
    // Entry, separator, entry lie at 0, 22 and 29. Separators take a row too, so a row's index is
    // also its index in bar.items.
    row.y = y;
    y += row.height;
    rows.push_back(std::move(row));
  }
  return rows;
}

int menu_width(const std::vector<MenuRow>& rows, const Measure& measure) {
  int width = menu_min_width;
  for (const MenuRow& row : rows) {
    if (!row.separator) width = std::max(width, menu_text_left + measure(row.label) + label_padding);
  }
  return width;
}

std::optional<std::size_t> menu_row_at(const std::vector<MenuRow>& rows, int y) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& row = rows[i];
    if (y >= row.y && y < row.y + row.height) {
      if (row.separator || !row.enabled) return std::nullopt;
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace davud_editor_window::bar
