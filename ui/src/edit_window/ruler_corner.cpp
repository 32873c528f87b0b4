/*
 * Runs the corner next to the rulers, with its menu for showing and hiding header columns, and
 * paints the title row over those columns. The menu holds no state of its own: it reads the shown
 * columns from the session and sends every change as a `view.*` command to the core. Titles and
 * their cells run left to right after a fixed base width.
 */
#include "davud/ui/edit_window/ruler_corner.h"

#include <imgui.h>

#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::rulers {

namespace {

void run_corner_command(AppCore& core, const std::string& id) { (void)core.run(id, nlohmann::ordered_json::object()); }

std::string shown_text(std::string_view english) { return std::string(i18n::tr(english)); }

}  // namespace

// The id is built from the column's key, so a new column needs a command of that name; a key of
// `io` would run `view.edit_io`.
std::string column_command(const layout::HeaderColumn& column) { return "view.edit_" + std::string(column.key); }

// Each cell starts where the one before it ends: with widths of 60 and 40, the second begins 60
// after the first.
std::vector<TitleCell> title_cells(const layout::Rect& strip, const std::vector<layout::HeaderColumn>& shown) {
  std::vector<TitleCell> cells;
  float x = strip.left + layout::kHeaderBaseWidth;
  for (const auto& column : shown) {
    cells.push_back({x, column.width, column.title});
    x += column.width;
  }
  return cells;
}

void sections_menu(AppCore& core, const layout::Rect& corner, const std::optional<layout::Rect>& tempo_name) {
  // ImGui asserts on an invisible button of zero width or height.
  if (!corner.has_area()) return;
  ImGui::SetCursorScreenPos(ImVec2(corner.left, corner.top));
  ImGui::InvisibleButton("timeline_sections", ImVec2(corner.width(), corner.height()),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  // Refers to the last item submitted, so it has to be read before another widget follows.
  const bool hovered = ImGui::IsItemHovered();
  if (tempo_name && hovered) {
    const ImVec2 p = ImGui::GetIO().MousePos;
    const ImVec2 clip_min = ImGui::GetWindowDrawList()->GetClipRectMin();
    const ImVec2 clip_max = ImGui::GetWindowDrawList()->GetClipRectMax();
    // The tempo name is not an item of its own, so it is tested by hand and cut to the clip rect;
    // a part that is scrolled out of view does not respond.
    const bool over = p.x >= std::max(tempo_name->left, clip_min.x) && p.x <= std::min(tempo_name->right, clip_max.x) &&
                      p.y >= std::max(tempo_name->top, clip_min.y) && p.y <= std::min(tempo_name->bottom, clip_max.y);
    if (over) {
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) run_corner_command(core, "view.ruler_tempo_editor");
      // Passing the text through `%s` keeps a percent sign in a translation from being read as a
      // format.
      ImGui::SetTooltip("%s", shown_text("Double-click: BPM Editor").c_str());
    }
  }
  if (ImGui::BeginPopupContextItem("timeline_sections_menu")) {
    // An item without height that only sets the least width of the menu.
    ImGui::Dummy(ImVec2(170.0F, 0.0F));
    const auto shown = layout::edit_columns(core.engine.session().edit);
    for (const auto& column : layout::header_columns()) {
      // Rebuilt from the session on each pass. The checkbox flips just this local, and the command
      // is what makes the change last.
      bool ticked = false;
      for (const auto& s : shown) ticked = ticked || s.key == column.key;
      // The menu stays open, so more than one column can be switched in one visit.
      if (ImGui::Checkbox(shown_text(column.label).c_str(), &ticked)) run_corner_command(core, column_command(column));
    }
    ImGui::Separator();
    if (ImGui::Button(shown_text("Full").c_str())) {
      run_corner_command(core, "view.edit_all");
      // A plain button leaves an ImGui popup open, so it is closed by hand.
      ImGui::CloseCurrentPopup();
    }
    if (ImGui::Button(shown_text("Essential").c_str())) {
      run_corner_command(core, "view.edit_minimal");
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

void column_titles(ImDrawList& painter, const layout::Rect& strip, const std::vector<layout::HeaderColumn>& shown) {
  if (shown.empty()) return;
  const bool light = theme::is_light();
  const float l = strip.left;
  const float b = strip.bottom;
  const float w = layout::header_width(shown) - layout::kHeaderBaseWidth;
  const float right = l + layout::kHeaderBaseWidth + w;
  // The fill goes first, because the lines and titles after it are painted on top.
  painter.AddRectFilled(ImVec2(l + layout::kHeaderBaseWidth, b - 19.0F), ImVec2(right, b),
                        widgets::packed(light ? widgets::opaque(216, 218, 222) : widgets::opaque(26, 28, 33)));
  const ImU32 line = widgets::packed(light ? widgets::opaque(100, 103, 109) : widgets::opaque(9, 10, 12));
  painter.AddLine(ImVec2(l, b - 18.5F), ImVec2(right, b - 18.5F), line, 1.0F);
  painter.AddLine(ImVec2(l, b - 0.5F), ImVec2(right, b - 0.5F), line, 1.0F);
  painter.AddLine(ImVec2(right - 0.5F, b - 19.0F), ImVec2(right - 0.5F, b), line, 1.0F);
  const widgets::Rgba title = light ? widgets::opaque(56, 58, 64) : widgets::opaque(128, 134, 150);
  for (const TitleCell& cell : title_cells(strip, shown)) {
    painter.AddLine(ImVec2(cell.left + 0.5F, b - 19.0F), ImVec2(cell.left + 0.5F, b), line, 1.0F);
    widgets::draw_text(painter, widgets::Family::Bold, 10.0F, cell.left + cell.width / 2.0F, b - 9.5F,
                       widgets::Anchor::Center, title, i18n::tr(cell.title));
  }
}

}  // namespace davud_ui::edit_window::rulers
