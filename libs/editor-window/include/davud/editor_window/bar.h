#pragma once
// The preset bar above a hosted editor: where its controls sit, which click
// becomes which action, and the rows of its preset menu. Pure geometry, so
// the window only draws what this computes and hit-tests against it.
//
// The shared EditorBar record carries the bar's fields in generic slots:
//   label      the preset button's caption (the current preset's name)
//   buttons    the captions of Bypass, Compare, Copy and Paste, in that order
//   group      the optional extra button: caption, enabled flag, hint text
//   flags      bypassed, show_bypass, can_step, can_paste (see BarFlag)
//   extra_flag the compare toggle: none disables it, a value is its check mark
// A BarAction of kind Button carries one of BarButton's values as its index.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/dsp/editor.h"

namespace davud_editor_window::bar {

inline constexpr int bar_height = 34;
inline constexpr int control_top = 5;
inline constexpr int control_height = 24;
inline constexpr int first_left = 10;
inline constexpr int control_gap = 6;
inline constexpr int label_padding = 22;
inline constexpr int extra_padding = 26;
inline constexpr int extra_right_margin = 36;
inline constexpr int preset_min_width = 190;
// Menu commands at or above this are entries of the preset menu.
inline constexpr int first_menu_command = 100;

// Positions in EditorBar::flags.
enum BarFlag : std::size_t { bypassed = 0, show_bypass = 1, can_step = 2, can_paste = 3 };

// BarAction::index of a Button action.
enum class BarButton : std::size_t { Bypass = 0, Previous, Next, Compare, Copy, Paste, Extra };

// Control ids, also the commands their clicks give.
enum ControlId : int { bypass = 1, previous = 2, next = 3, compare = 4, copy = 5, paste = 6, extra = 7, preset = 8 };

enum class ControlKind { Push, Toggle };

struct Control {
  int id = 0;
  std::string label;
  ControlKind kind = ControlKind::Push;
  bool enabled = true;
  bool checked = false;
  int x = 0;
  int y = control_top;
  int width = 0;
  int height = control_height;
  friend bool operator==(const Control&, const Control&) = default;
};

// Width in pixels of a text drawn in the bar font.
using Measure = std::function<int(std::string_view)>;

// The present controls of a bar, left to right (the extra button last, kept
// to the right edge of a client area `client_width` wide, never over the
// control before it).
std::vector<Control> lay_out(const davud_dsp::EditorBar& bar, int client_width, const Measure& measure);

// The enabled control under a point, if any.
std::optional<int> control_at(const std::vector<Control>& controls, int x, int y);

// The action a command records: 1..7 a button, 100 and above a menu entry,
// anything else none.
std::optional<davud_dsp::BarAction> action_for(int command);

// One row of the preset menu.
struct MenuRow {
  bool separator = false;
  std::string label;
  bool enabled = true;
  bool checked = false;
  int y = 0;
  int height = 0;
  friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

inline constexpr int menu_entry_height = 22;
inline constexpr int menu_separator_height = 7;
inline constexpr int menu_text_left = 24;  // room for the check mark
inline constexpr int menu_min_width = 120;

// The preset menu's rows, one per bar item, stacked from y = 0.
std::vector<MenuRow> menu_rows(const davud_dsp::EditorBar& bar);
// Width of the menu for those rows.
int menu_width(const std::vector<MenuRow>& rows, const Measure& measure);
// The index of the enabled entry under a y position inside the menu.
std::optional<std::size_t> menu_row_at(const std::vector<MenuRow>& rows, int y);

}  // namespace davud_editor_window::bar
