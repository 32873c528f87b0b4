// The main counter box and the grid and nudge box.

#include "davud/ui/toolbar/fields.h"

#include <imgui.h>

#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/icons.h"
#include "davud/ui/toolbar/grid_menus.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::toolbar {

namespace {

// The icon fills a 10 by 10 square centred on the given point.
void triangle(ImDrawList& painter, float cx, float cy) {
  icons::draw(painter, {{cx - 5.0F, cy - 5.0F}, {cx + 5.0F, cy + 5.0F}}, "triangle_down",
              widgets::packed(paint(Paint::Label)));
}

// The text is measured first and placed by its left edge, so longer values grow to the left and
// the right edge stays still.
void right_mono(ImDrawList& painter, float size, float right, float cy, std::string_view text) {
  const auto [w, h] = widgets::text_size(widgets::Family::Monospace, size, text);
  widgets::draw_text(painter, widgets::Family::Monospace, size, right - w, cy - h / 2.0F, widgets::Anchor::LeftTop,
                     paint(Paint::DisplayText), text);
}

}  // namespace

// Always 180 wide, however wide the box is. That takes in the text, which ends at 162, and the
// triangle, which spans 166 to 176.
Rect counter_click_area(const Rect& box) { return {box.left, box.top, box.left + 180.0F, box.bottom}; }

// Draws the current position in the main counter's format, and a click on it opens the menu that
// changes this format. Text and format are taken before the menu runs, so a pick shows in a later
// frame.
void counter_box(AppCore& core, davud_kit::ui::Context& kit, const Rect& b) {
  const auto format = core.engine.session().edit.main_counter;
  const std::string text = core.engine.session().format_position(current_position(core), format);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  display_look(painter, b);
  right_mono(painter, 28.0F, b.left + 162.0F, b.center_y(), text);
  const Rect area = counter_click_area(b);
  const widgets::Id id = widgets::region_id("main_counter");
  const widgets::Response response = widgets::sense(kit, area, id, widgets::Sense::clicks());
  widgets::announce(kit, id, davud_kit::ui::Role::ComboBox, "Main counter", area, text);
  triangle(painter, b.left + 171.0F, b.center_y());
  // The popup is ended only when popup_below reports it open, as ImGui allows EndPopup only for a
  // popup that was begun. The same pairing holds for both menus in grid_box.
  if (popup_below(davud_kit::ui::derive(id, "popup"), area, response.clicked)) {
    format_menu(core, "view.main_counter", format);
    ImGui::EndPopup();
  }
}

// Two rows share one layout, the nudge row lying 28 below the grid row, so a change to one offset
// usually needs its partner changed as well. The switch ends at 54 and the value fields start at
// 60, so their click areas do not meet.
void grid_box(AppCore& core, davud_kit::ui::Context& kit, const Rect& b) {
  namespace grid = davud_time::grid;
  // Held: a pick below replaces the session, and this frame reads the one it began with.
  const davud_engine::Snapshot held = core.engine.snapshot();
  const auto& edit = held->edit;
  // Snapping to clips and markers takes the place of the grid value in the text, though the value
  // itself is still held in edit.grid.
  const std::string grid_text =
      edit.grid_clips_markers ? std::string("Clips/Markers") : compact_grid_label(*held, edit.grid);
  const std::string nudge_text = compact_grid_label(*held, edit.nudge);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  display_look(painter, b);

  // Grid lines switch.
  const Rect sw{b.left + 6, b.top + 8, b.left + 54, b.top + 24};
  const widgets::Id sw_id = widgets::region_id("grid_lines");
  const widgets::Response sw_response = widgets::sense(kit, sw, sw_id, widgets::Sense::clicks());
  widgets::bevel_face(painter, sw, 5.0F, edit.grid_lines ? paint(Paint::Accent) : paint(Paint::ToggleOffFace),
                      sw_response.held);
  widgets::draw_text(painter, widgets::Family::Bold, 11.0F, sw.center_x(), sw.center_y(), widgets::Anchor::Center,
                     edit.grid_lines ? widgets::white : paint(Paint::ToggleOffText), i18n::tr("Grid"));
  widgets::tooltip(sw_response, i18n::tr("Show grid lines"));
  widgets::announce(kit, sw_id, davud_kit::ui::Role::CheckBox, "Grid", sw, {}, false, edit.grid_lines);
  // Running the command here does not disturb the rows below, because edit points into the held
  // snapshot. They still show the old values in this frame.
  if (sw_response.clicked) (void)core.run("view.grid_lines", nlohmann::ordered_json::object());

  // Grid value.
  const Rect g{b.left + 60, b.top + 6, b.right - 4, b.top + 26};
  const grid::Note* grid_note = edit.grid.get_if<grid::Note>();
  // The icon is left out when clips and markers are shown, since the note would then contradict
  // the text, and for values that are not notes.
  if (!edit.grid_clips_markers && grid_note) {
    draw_note_value_icon(painter, b.left + 61, b.top + 8, b.left + 75, b.top + 24, grid_note->value,
                         grid_note->dotted, grid_note->triplet, paint(Paint::DisplayText));
  }
  // Ending the text 18 from the right leaves room for the triangle, which is centred 10 from the
  // edge and spans 15 to 5 from it.
  right_mono(painter, 11.0F, b.right - 18, b.top + 16, grid_text);
  const widgets::Id grid_id = widgets::region_id("grid_value");
  const widgets::Response grid_response = widgets::sense(kit, g, grid_id, widgets::Sense::clicks());
  widgets::announce(kit, grid_id, davud_kit::ui::Role::ComboBox, "Grid", g, grid_text);
  if (popup_below(davud_kit::ui::derive(grid_id, "popup"), g, grid_response.clicked)) {
    // The clips and markers flag goes along so that the menu can leave its scale rows unticked
    // while that setting is on.
    value_menu(core, "view.grid", edit.grid, edit.grid_clips_markers);
    ImGui::EndPopup();
  }

  // Nudge value.
  const auto [lw, lh] = widgets::text_size(widgets::Family::Proportional, 11.0F, i18n::tr("Nudge"));
  // Half the text height is taken off so that the label is centred on the same line, 44 down, as
  // the nudge value.
  widgets::draw_text(painter, widgets::Family::Proportional, 11.0F, b.left + 10, b.top + 44 - lh / 2.0F,
                     widgets::Anchor::LeftTop, paint(Paint::DimLabel), i18n::tr("Nudge"));
  const Rect n{b.left + 60, b.top + 34, b.right - 4, b.top + 54};
  // Unlike the grid row there is no clips and markers setting to check, so a note value is enough
  // for the icon.
  if (const grid::Note* note = edit.nudge.get_if<grid::Note>()) {
    draw_note_value_icon(painter, b.left + 61, b.top + 36, b.left + 75, b.top + 52, note->value, note->dotted,
                         note->triplet, paint(Paint::DisplayText));
  }
  right_mono(painter, 11.0F, b.right - 18, b.top + 44, nudge_text);
  const widgets::Id nudge_id = widgets::region_id("nudge_value");
  const widgets::Response nudge_response = widgets::sense(kit, n, nudge_id, widgets::Sense::clicks());
  widgets::announce(kit, nudge_id, davud_kit::ui::Role::ComboBox, "Nudge", n, nudge_text);
  if (popup_below(davud_kit::ui::derive(nudge_id, "popup"), n, nudge_response.clicked)) {
    // The nudge has no clips and markers choice, hence the fixed false.
    value_menu(core, "view.nudge", edit.nudge, false);
    ImGui::EndPopup();
  }
  // Drawn after both rows; each triangle shares the centre line of its value text, 16 and 44 down.
  triangle(painter, b.right - 10, b.top + 16);
  triangle(painter, b.right - 10, b.top + 44);
}

}  // namespace davud_ui::toolbar
