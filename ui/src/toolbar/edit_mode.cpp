// The edit-mode popup and the mode ids it sends.

#include "davud/ui/toolbar/edit_mode.h"

#include <imgui.h>

#include <array>

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::toolbar {

namespace {

using davud_model::session::EditMode;

// A tooltip is built as before, key, after, so the key name can differ between keymaps while the
// text around it stays fixed.
struct Row {
  EditMode mode;
  std::string_view label;
  std::string_view before;
  std::string_view after;
};
// The order here sets the menu order and the number in each shortcut, so moving a row changes its
// key. Relative grid has no row and shares the one for Grid.
constexpr std::array<Row, 4> rows{{
    {EditMode::Ripple, "Ripple", "Ripple (", "): clips close up and make room"},
    {EditMode::FreeMove, "Free", "Free (", "): clips move anywhere"},
    {EditMode::PlaceAt, "Place", "Place (", "): asks where a clip goes"},
    {EditMode::Grid, "Grid", "Grid (", "; again for Relative): clips move by the grid"},
}};

bool is_grid(EditMode mode) { return mode == EditMode::Grid || mode == EditMode::GridRelative; }

}  // namespace

// Relative grid is looked up as Grid. With the key F4 the Grid row gives "Grid (F4; again for
// Relative): clips move by the grid". A mode found in no row gives an empty string.
std::string edit_mode_tooltip(davud_model::session::EditMode mode, std::string_view key) {
  const EditMode shown = mode == EditMode::GridRelative ? EditMode::Grid : mode;
  for (const auto& row : rows) {
    if (row.mode == shown) return std::string(row.before) + std::string(key) + std::string(row.after);
  }
  return {};
}

// Numbers the rows from 1 and forms the key from that number: the second row gets F2 in one keymap
// and Alt+2 in the others. The Grid row is also marked when the relative grid is in force.
std::vector<ModeEntry> mode_entries(davud_model::session::EditMode current, keymap::Keymap flavour) {
  std::vector<ModeEntry> entries;
  int n = 1;
  for (const auto& row : rows) {
    const std::string key = (flavour == keymap::Keymap::ProTools ? "F" : "Alt+") + std::to_string(n);
    const bool selected = row.mode == current || (row.mode == EditMode::Grid && current == EditMode::GridRelative);
    entries.push_back({n, row.mode, std::string(row.label), key, edit_mode_tooltip(row.mode, key), selected});
    ++n;
  }
  return entries;
}

// Picking Grid while a grid mode is active switches between absolute and relative. Coming from
// another mode, relative_grid decides: from Ripple with the flag set, the result is
// "relative_grid".
std::string_view mode_id_for(davud_model::session::EditMode picked, davud_model::session::EditMode current,
                             bool relative_grid) {
  using davud_model::session::EditMode;
  switch (picked) {
    case EditMode::Ripple:
      return "ripple";
    case EditMode::FreeMove:
      return "free_move";
    case EditMode::PlaceAt:
      return "place_at";
    case EditMode::Grid:
    case EditMode::GridRelative:
      if (current == EditMode::Grid) return "relative_grid";
      if (current == EditMode::GridRelative) return "grid";
      return relative_grid ? "relative_grid" : "grid";
  }
  // Reached only by a value outside the listed modes, since every case above returns.
  return "grid";
}

// Returns the tick and whether it may be changed. A grid mode gives ticked and locked whatever the
// flag says; otherwise the flag shows and can be changed.
std::pair<bool, bool> snap_checkbox(davud_model::session::EditMode current, bool snap_flag) {
  const bool grid = is_grid(current);
  return {snap_flag || grid, !grid};
}

// The id depends on the mode in force before the click, so it is worked out before the command
// runs.
void mode_click(AppCore& core, davud_model::session::EditMode picked) {
  const auto& edit = core.engine.session().edit;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  params["mode"] = mode_id_for(picked, edit.edit_mode, edit.flag("edit.relative_grid"));
  params["snap_to_grid"] = false;
  (void)core.run("edit.mode", params);
}

void edit_mode_menu(AppCore& core) {
  const auto& edit = core.engine.session().edit;
  const auto current = edit.edit_mode;
  // These settings are copied before any command runs, so the rest of the menu draws from the
  // values the frame began with.
  const bool snap_flag = edit.flag("edit.snap_to_grid");
  const bool ripple_lock = edit.flag("edit.ripple_lock");
  // An item with no height that holds the popup at least 150 wide.
  ImGui::Dummy(ImVec2(150.0F, 0.0F));
  for (const ModeEntry& entry : mode_entries(current, core.state.keymap)) {
    ImGui::PushID(entry.position);
    // Width and cursor are read before the row is drawn, because drawing it moves the cursor. With
    // 150 available and a key 30 wide, the key starts 120 to the right of the row's start.
    const float right = ImGui::GetContentRegionAvail().x;
    const ImVec2 start = ImGui::GetCursorPos();
    const bool picked = ImGui::Selectable(entry.label.c_str(), entry.selected);
    // The hover test refers to the last item drawn, so it has to come before the key text is
    // added.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", entry.hover.c_str());
    const float key_width = ImGui::CalcTextSize(entry.key.c_str()).x;
    ImGui::SameLine(0.0F, 0.0F);
    ImGui::SetCursorPos(ImVec2(start.x + right - key_width, start.y));
    ImGui::TextDisabled("%s", entry.key.c_str());
    if (picked) {
      mode_click(core, entry.mode);
      ImGui::CloseCurrentPopup();
    }
    ImGui::PopID();
  }
  ImGui::Separator();
  auto [ticked, changeable] = snap_checkbox(current, snap_flag);
  ImGui::BeginDisabled(!changeable);
  // The checkbox flips only the local copy. The command carries no value, and the next frame reads
  // the tick from the session again.
  if (ImGui::Checkbox(std::string(i18n::tr("Snap to Grid")).c_str(), &ticked)) {
    (void)core.run("edit.snap_to_grid", nlohmann::ordered_json::object());
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndDisabled();
  bool locked = ripple_lock;
  if (ImGui::Checkbox(std::string(i18n::tr("Lock Ripple Out")).c_str(), &locked)) {
    (void)core.run("edit.ripple_lock", nlohmann::ordered_json::object());
    ImGui::CloseCurrentPopup();
  }
  // Tests the lock checkbox just above, as nothing has been drawn since.
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", std::string(i18n::tr("Ripple cannot be chosen by accident")).c_str());
  }
}

}  // namespace davud_ui::toolbar
