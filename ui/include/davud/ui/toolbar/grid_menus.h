#pragma once
// The value menu of the grid and nudge fields, the main counter's format
// menu, the short labels of grid values and the note icons. The menus are
// built as plain entries first (what each row shows and sends), then drawn.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "davud/time/format.h"
#include "davud/time/grid.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::toolbar {

// One row of a toolbar menu: what it shows and the parameters it sends.
struct MenuEntry {
  enum class Kind : std::uint8_t { Value, Note, Modifier, Separator };
  Kind kind = Kind::Value;
  std::string label;
  bool selected = false;
  nlohmann::ordered_json params;  // the whole parameter object of the command
  davud_time::grid::NoteValue note = davud_time::grid::NoteValue::Quarter;  // Note rows
  std::string glyph;                                                       // Modifier rows

  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// "1 bar", "whole", "1/2" ... "1/64".
std::string_view short_note_id(davud_time::grid::NoteValue value);
// The menu label: "1 bar", "Whole note", "1/2 note" ...
std::string_view note_menu_label(davud_time::grid::NoteValue value);
// The text of a note sent to the engine: the short id, then "." when
// dotted, else "t" when triplet.
std::string note_text(const davud_time::grid::Note& note);

// The value menu's rows for the value shown; `clips_markers` is the grid's
// follow-clips-and-markers flag (always off for the nudge).
std::vector<MenuEntry> value_menu_entries(const davud_time::grid::GridValue& shown, bool clips_markers);
// The format menu's two rows for the main counter's format.
std::vector<MenuEntry> format_menu_entries(davud_time::format::TimeFormat current);

// The short text of a grid or nudge value for the toolbar fields.
std::string compact_grid_label(const davud_model::session::Session& session,
                               const davud_time::grid::GridValue& value);

// Paints the note glyph of a note value in `rect` (left, top, right, bottom).
void draw_note_value_icon(ImDrawList& painter, float x0, float y0, float x1, float y1,
                          davud_time::grid::NoteValue value, bool dotted, bool triplet, widgets::Rgba colour);

// Menu bodies, run inside an open popup; each pick runs `command` through
// the application and closes the popup.
void value_menu(AppCore& core, std::string_view command, const davud_time::grid::GridValue& shown, bool clips_markers);
void format_menu(AppCore& core, std::string_view command, davud_time::format::TimeFormat current);

}  // namespace davud_ui::toolbar
