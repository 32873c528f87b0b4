#pragma once
// The corner above the track headers, left of the rulers: a double-click on
// the tempo ruler's name switches the BPM editor, a right-click opens the
// timeline-sections menu that chooses the header columns; and the strip of
// column titles under the rulers.

#include <string>
#include <vector>

#include "davud/ui/state/edit_layout.h"

struct ImDrawList;

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::edit_window::rulers {

// The command a column's checkbox runs: "view.edit_" and the column's key.
std::string column_command(const layout::HeaderColumn& column);

// The title cells of the shown columns under a strip: each column's left
// edge and width, from the strip's left + 150.
struct TitleCell {
  float left = 0.0F;
  float width = 0.0F;
  std::string_view title;
};
std::vector<TitleCell> title_cells(const layout::Rect& strip, const std::vector<layout::HeaderColumn>& shown);

// The corner box as a widget; `tempo_name` is the tempo ruler's name cell
// when it is drawn this frame.
void sections_menu(AppCore& core, const layout::Rect& corner, const std::optional<layout::Rect>& tempo_name);
// The column title strip along the strip's bottom; nothing without columns.
void column_titles(ImDrawList& painter, const layout::Rect& strip, const std::vector<layout::HeaderColumn>& shown);

}  // namespace davud_ui::edit_window::rulers
