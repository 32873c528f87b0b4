// The module picker popup: opening and closing by its slot, placement,
// the search row and the columns with their menu aim, and what a choice does.

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "davud/kit/imgui/viewports.h"
#include "davud/kit/imgui/windows.h"
#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/floating.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/mix_window/menu_search.h"
#include "davud/ui/mix_window/module_picker.h"
#include "davud/ui/mix_window/plugin_menu.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::mix_window::module_picker {

namespace {

namespace ui = davud_kit::ui;
using widgets::Rgba;

// The open picker, replaced whole on every change.
struct Open {
  PickerTarget target;
  // Entry i is the branch opened in column i, so an entry also names the parent of the column to
  // its right.
  std::vector<Branch> path;
  // The id of the slot that opened the picker; offer() recognises its own slot by it.
  ui::Id anchor_id = 0;
  widgets::Rect anchor;
  // The preferred top left corner, 2 points below the slot; placement() may move the picker away
  // from it.
  Point desired;
  std::optional<Bounds> window_at_opening;
  // The pointer at the last drawing of the columns, from which hovering_opens() derives the
  // direction of movement.
  std::optional<Point> last_pointer;
  // Where the picker lies in main window coordinates. It is empty before the first drawing and
  // while the picker has an OS window of its own.
  std::optional<widgets::Rect> list_rect;
  float anchor_top = 0.0F;
  // The tallest column area so far. It never shrinks while the picker is open, so the panel does
  // not jump as branches change.
  float height = 0.0F;
  bool opened_in_main = true;
  // Set once the own window has held the focus; until then a missing focus does not close the
  // picker.
  bool had_focus = false;
  Point position;
  Size size;
  bool own_window = false;
};

// The ids are constants, so there is at most one picker: opening it at another slot overwrites the
// record.
ui::Id open_id() { return ui::derive(0, "davud.module_picker.open"); }
// Holds the pass in which the anchor slot last called offer(), a sign of life that show() checks.
ui::Id seen_id() { return ui::derive(0, "davud.module_picker.seen"); }
ui::Id search_id() { return ui::derive(0, "davud.module_picker.search"); }

// What one column reports after it has been drawn.
struct Said {
  // The module's id, and whether it is an instrument.
  std::optional<std::pair<std::string, bool>> chosen;
  std::optional<Branch> picked;
  bool hovered_item = false;
  bool scan = false;
};

Rgba panel_fill() { return widgets::themed({216, 218, 222, 255}, {26, 28, 33, 255}); }
Rgba border() { return widgets::themed({150, 153, 159, 255}, {48, 52, 62, 255}); }
Rgba divider() { return widgets::times(widgets::themed({100, 103, 109, 255}, {9, 10, 12, 255}), 0.8F); }
Rgba text() { return widgets::themed({24, 25, 28, 255}, {228, 231, 238, 255}); }
Rgba dim_text() { return widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}); }
Rgba accent() { return widgets::themed({62, 116, 180, 255}, {120, 126, 255, 255}); }
constexpr Rgba kWhite{255, 255, 255, 255};

// Edges count as inside, and an absent pointer is inside nothing.
bool contains(const widgets::Rect& r, const std::optional<Point>& p) {
  return p && p->x >= r.left && p->x <= r.right && p->y >= r.top && p->y <= r.bottom;
}

std::optional<Point> pointer_now() {
  const ImVec2 p = ImGui::GetIO().MousePos;
  if (!ImGui::IsMousePosValid(&p)) return std::nullopt;
  return Point{p.x, p.y};
}

bool any_button_pressed() {
  for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) {
    if (ImGui::IsMouseClicked(b)) return true;
  }
  return false;
}

// The key of the picker's own OS window for the floating-window helpers.
constexpr std::string_view kOwnWindow = "module-picker";

// A pointer button went down over the main window in this frame.
bool pressed_in_main_window() {
  if (!any_button_pressed()) return false;
  const ImGuiViewport* over = davud_kit::imgui::hovered_viewport();
  // With no viewport reported under the pointer, the press is counted as one in the main window.
  return over == nullptr || over == ImGui::GetMainViewport();
}

// Whether the picker's own window has the focus: the toolkit's, and the OS
// window's too where the platform reports it, so that a click into another
// application counts as leaving the picker.
bool own_window_focused() {
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return false;
  const ImGuiViewport* viewport = ImGui::GetWindowViewport();
  if (viewport == nullptr || viewport == ImGui::GetMainViewport()) return true;
  // Without this hook the viewport's focus flag is not kept up to date, so the toolkit's own
  // answer has to do.
  if (ImGui::GetPlatformIO().Platform_GetWindowFocus == nullptr) return true;
  return (viewport->Flags & ImGuiViewportFlags_IsFocused) != 0;
}

// Dropping the search record as well makes the next opening start with an empty field.
void forget(widgets::Kit& kit) {
  kit.memory().remove<Open>(open_id());
  kit.memory().remove<plugin_menu::SearchMemory>(search_id());
}

// Closing for good: the record goes, and an own window's place with it.
void close_and_forget(widgets::Kit& kit) {
  forget(kit);
  floating::forget(kit, kOwnWindow);
}

// The picker's panel: fill, a 1-point border and a 5-point margin.
widgets::Frame picker_frame(std::uint8_t corner) {
  widgets::Frame frame;
  frame.fill = panel_fill();
  frame.stroke = border();
  frame.stroke_width = 1.0F;
  frame.inner = {5, 5, 5, 5};
  frame.corners = {corner, corner, corner, corner};
  return frame;
}

bool same_rect(const widgets::Rect& a, const widgets::Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Two strokes that meet in a tip 8 points left of the row's right edge.
void chevron(ImDrawList& painter, const widgets::Rect& row, Rgba colour) {
  const float cx = row.right - 10.0F;
  const float cy = row.center_y();
  const ImU32 c = widgets::packed(colour);
  painter.AddLine(ImVec2(cx - 2.0F, cy - 4.0F), ImVec2(cx + 2.0F, cy), c, 1.3F);
  painter.AddLine(ImVec2(cx + 2.0F, cy), ImVec2(cx - 2.0F, cy + 4.0F), c, 1.3F);
}

// The clip rectangle is intersected with the current one, so a long label stays inside both its
// row and the scrolling area. Branch rows pass a smaller clip_right to keep the label off the
// chevron.
void row_text(ImDrawList& painter, const widgets::Rect& row, float size, Rgba colour, std::string_view label,
              float clip_right, widgets::Family family = widgets::Family::Proportional, float dy = 0.0F) {
  painter.PushClipRect(ImVec2(row.left, row.top), ImVec2(clip_right, row.bottom), true);
  widgets::draw_text(painter, family, size, row.left + 8.0F, row.center_y() + dy, widgets::Anchor::LeftCenter, colour,
                     label);
  painter.PopClipRect();
}

// One column of rows in its own scrolling child area.
Said list(widgets::Kit& kit, const widgets::Rect& rect, const std::vector<Row>& rows, const std::optional<Branch>& open,
          const std::string& salt, bool hovering_opens, std::size_t column) {
  Said said;
  ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
  ImGui::PushID(static_cast<int>(ui::derive(0, "module-list", column)));
  // Rows are placed by hand from their own heights, so spacing and padding must be zero for the
  // child area to match rect. Both values are popped after EndChild.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 0.0F));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0F, 0.0F));
  // ImGui keeps the scroll position per child id. The salt holds the column and its parent branch,
  // so the rows of another branch do not inherit this one's scroll offset.
  const auto scroll_id = static_cast<ImGuiID>(ui::derive(0, "module-list-rows", salt));
  if (ImGui::BeginChild(scroll_id, ImVec2(rect.width(), rect.height()), ImGuiChildFlags_None,
                        ImGuiWindowFlags_NoBackground)) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const float left = ImGui::GetCursorScreenPos().x;
    const float width = ImGui::GetContentRegionAvail().x;
    float top = ImGui::GetCursorScreenPos().y;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      // column_area_height() sums the same row_height(), which is what makes the panel fit its
      // rows.
      const float height = row_height(row);
      const widgets::Rect r{left, top, left + width, top + height};
      top += height;
      if (const auto* heading = std::get_if<Heading>(&row)) {
        row_text(painter, r, 10.0F, dim_text(), i18n::tr(heading->text), r.right, widgets::Family::Bold, 1.0F);
        continue;
      }
      if (std::holds_alternative<Separator>(row)) {
        // Rounding down and adding a half puts the 1-point line on a pixel centre at a scale of
        // one: 41.3 becomes 41.5, which draws sharp.
        painter.AddLine(ImVec2(r.left, std::floor(r.center_y()) + 0.5F), ImVec2(r.right, std::floor(r.center_y()) + 0.5F),
                        widgets::packed(divider()), 1.0F);
        continue;
      }
      if (const auto* note = std::get_if<Note>(&row)) {
        row_text(painter, r, 12.0F, dim_text(), i18n::tr(note->text), r.right);
        continue;
      }
      // The index counts headings, separators and notes too, so a row's id depends on its place in
      // the column, not on its content.
      const ui::Id id = ui::derive(widgets::region_id(), "module-row", i);
      const auto response = widgets::sense(kit, r, id, ui::Sense::clicks());
      const bool hovered = response.hovered;
      if (std::holds_alternative<ScanButton>(row)) {
        const std::string label(i18n::tr("Scan Plug-ins..."));
        if (hovered) painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), widgets::packed(widgets::times(accent(), 0.55F)), 3.0F);
        row_text(painter, r, 12.5F, text(), label, r.right);
        widgets::announce(kit, id, ui::Role::Button, label, r);
        said.hovered_item = said.hovered_item || hovered;
        said.scan = said.scan || response.clicked;
        continue;
      }
      if (const auto* module = std::get_if<Module>(&row)) {
        Rgba colour = text();
        if (module->current) {
          painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), widgets::packed(accent()), 3.0F);
          colour = kWhite;
        } else if (hovered) {
          painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                                widgets::packed(widgets::times(accent(), 0.55F)), 3.0F);
          colour = kWhite;
        }
        painter.PushClipRect(ImVec2(r.left + 6.0F, r.top), ImVec2(r.right - 6.0F, r.bottom), true);
        widgets::draw_text(painter, widgets::Family::Proportional, 12.5F, r.left + 8.0F, r.center_y(),
                           widgets::Anchor::LeftCenter, colour, module->name);
        painter.PopClipRect();
        widgets::announce(kit, id, ui::Role::Button, module->name, r, {}, module->current);
        said.hovered_item = said.hovered_item || hovered;
        if (response.clicked) said.chosen = std::pair{module->id, module->instrument};
        continue;
      }
      const auto& branch = std::get<BranchRow>(row);
      // At most one branch per column is open; it keeps a faint fill after the pointer has gone on
      // into the next column.
      const bool is_open = open && *open == branch.branch;
      if (hovered) {
        painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                              widgets::packed(widgets::times(accent(), 0.55F)), 3.0F);
      } else if (is_open) {
        painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), IM_COL32(22, 22, 22, 22), 3.0F);
      }
      row_text(painter, r, 12.5F, hovered ? kWhite : text(), branch.label, r.right - 16.0F);
      chevron(painter, r, hovered ? kWhite : (is_open ? text() : dim_text()));
      widgets::announce(kit, id, ui::Role::Button, branch.label, r, {}, is_open);
      // A click opens the branch in any case, hovering only while the pointer is not heading for
      // the column to the right.
      if (response.clicked || (hovered && hovering_opens)) said.picked = branch.branch;
    }
    // Drawing at absolute positions does not extend the layout, so this item claims the height
    // that is left up to the last row; the child area takes its scroll range from it.
    ImGui::Dummy(ImVec2(width, std::max(0.0F, top - ImGui::GetCursorScreenPos().y)));
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopID();
  return said;
}

struct Outcome {
  std::optional<std::pair<std::string, bool>> chosen;
  bool scan = false;
  bool escape = false;
};

// The search row and, below it, the columns or the search results.
Outcome body(widgets::Kit& kit, Open& open, const std::vector<std::vector<Row>>& cols, int width_columns,
             const widgets::Rect& body_rect) {
  Outcome outcome;
  const bool instruments = std::holds_alternative<InstrumentTarget>(open.target);
  ImGui::SetCursorScreenPos(ImVec2(body_rect.left + 1.0F, body_rect.top + 3.0F));
  plugin_menu::MenuSearch search = plugin_menu::MenuSearch::show(
      kit, search_id(), instruments ? i18n::tr("Search instruments\xE2\x80\xA6") : i18n::tr("Search plugins\xE2\x80\xA6"),
      body_rect.width() - 2.0F);

  // A query replaces the columns by its results. The open path is left untouched, so clearing the
  // field brings back the same columns.
  if (!search.query.empty()) {
    ImGui::SetCursorScreenPos(ImVec2(body_rect.left + 2.0F, body_rect.top + 30.0F));
    const float area = body_rect.bottom - (body_rect.top + 30.0F);
    ImGui::PushID("search-results");
    ImGui::BeginGroup();
    ImGui::PushItemWidth(body_rect.width() - 4.0F);
    if (auto id = plugin_menu::plugin_search(kit, search, instruments, area - 30.0F)) outcome.chosen = std::pair{*id, instruments};
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::PopID();
  } else {
    const auto now = pointer_now();
    // Judged once for all columns, and before last_pointer is overwritten; afterwards the movement
    // would be zero and hovering would open every time.
    const bool opens = hovering_opens(open.last_pointer, now);
    open.last_pointer = now;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    for (int i = 1; i < width_columns; ++i) {
      const float x = body_rect.left + kColumnWidth * static_cast<float>(i) - 0.5F;
      painter.AddLine(ImVec2(x, body_rect.top + 30.0F), ImVec2(x, body_rect.bottom), widgets::packed(divider()), 1.0F);
    }
    // cols was built from the path as it stood before this frame's input. The loop changes
    // open.path, so the columns to the right need this copy to find the branches they were built
    // for.
    const std::vector<Branch> drawn_path = open.path;
    // The width can be 3 with only two columns present; the third place then stays empty.
    const std::size_t shown = std::min(static_cast<std::size_t>(width_columns), cols.size());
    for (std::size_t i = 0; i < shown; ++i) {
      const float left = body_rect.left + kColumnWidth * static_cast<float>(i);
      const widgets::Rect rect{left, body_rect.top + 30.0F, left + 196.0F, body_rect.bottom};
      const std::optional<Branch> open_branch =
          i < drawn_path.size() ? std::optional(drawn_path[i]) : std::nullopt;
      // The first column has no parent, so its salt is just "0|"; later ones add the text of the
      // branch to their left.
      const std::string salt =
          std::to_string(i) + "|" + (i > 0 && i - 1 < drawn_path.size() ? branch_text(drawn_path[i - 1]) : "");
      const Said said = list(kit, rect, cols[i], open_branch, salt, opens, i);
      if (said.picked) {
        // Picking the branch that is already open changes nothing, or hovering it would close the
        // deeper columns every frame. With the path A, B, picking C in column 0 cuts the path to
        // nothing and leaves C alone.
        if (!(i < open.path.size() && open.path[i] == *said.picked)) {
          open.path.resize(std::min(open.path.size(), i));
          open.path.push_back(*said.picked);
        }
      } else if (said.hovered_item && opens && open.path.size() > i) {
        // Resting on a plain row closes what was opened from this column and beyond, while columns
        // to the left stay. A pointer that crosses such a row on its way right closes nothing.
        open.path.resize(i);
      }
      if (said.chosen) outcome.chosen = said.chosen;
      if (said.scan) outcome.scan = true;
    }
  }
  outcome.escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  return outcome;
}

}  // namespace

// ---- geometry ----

int width_in_columns(const std::vector<std::vector<Row>>& columns) {
  // The panel is never narrower than two columns, even with one or none to show.
  if (columns.size() < 2) return 2;
  // Branches in the second column reserve the third one in advance, so the panel does not widen
  // when one of them opens.
  const bool branches = std::any_of(columns[1].begin(), columns[1].end(),
                                    [](const Row& row) { return std::holds_alternative<BranchRow>(row); });
  if (branches) return 3;
  return columns.size() == 2 ? 2 : 3;
}

// Only columns within the width count, and a negative width counts as none. Columns of 120 and 250
// points give 250; 120 alone is raised to 176, and 410 is cut to 330, where the column scrolls.
float column_area_height(const std::vector<std::vector<Row>>& columns, int width) {
  float tallest = 0.0F;
  const std::size_t shown = std::min(static_cast<std::size_t>(std::max(width, 0)), columns.size());
  for (std::size_t i = 0; i < shown; ++i) {
    float sum = 0.0F;
    for (const auto& row : columns[i]) sum += row_height(row);
    tallest = std::max(tallest, sum);
  }
  return std::clamp(tallest, 176.0F, 330.0F);
}

// The height adds 30 points for the search row and 5 for each margin, so an area of 176 gives 216.
// The body's rectangles in show() and body() rely on the same numbers.
Size picker_size(int width, float area_height) {
  return {static_cast<float>(width) * kColumnWidth + 9.0F, area_height + 30.0F + 10.0F};
}

// Tries below the slot, then above it, then against the lower bound, where the top bound wins if
// the picker is too tall. Without bounds the desired point is taken as it is.
Point placement(Point desired, float anchor_top, Size size, const std::optional<Bounds>& bounds) {
  if (!bounds) return desired;
  Point at;
  // Tests the greatest height rather than the current one, so a picker that opened below does not
  // flip to the other side when its columns grow.
  if (bounds->bottom >= desired.y + kTallest) {
    at.y = desired.y;
  } else if (anchor_top - 2.0F - size.height >= bounds->top) {
    // Above the slot the bottom edge stays 2 points away from it: a slot at 700 and a height of
    // 216 give 482, and growth goes upwards.
    at.y = anchor_top - 2.0F - size.height;
  } else {
    at.y = std::max(bounds->bottom - size.height, bounds->top);
  }
  // The greatest width is reserved for the same reason, so a third column does not push the picker
  // sideways. The left bound wins when there is too little room.
  at.x = std::max(std::min(desired.x, bounds->right - kWidest), bounds->left);
  return at;
}

// Tells a pointer on its way to the next column from one that moves among rows. 10 points right
// and 5 down satisfies both tests (10 > 1.5, 10 > 3), so nothing opens; 2 right and 6 down fails
// the second (2 > 3.6 is false), so hovering opens. A resting or unknown pointer opens too.
bool hovering_opens(const std::optional<Point>& last, const std::optional<Point>& now) {
  if (!last || !now) return true;
  const float dx = now->x - last->x;
  const float dy = std::abs(now->y - last->y);
  return !(dx > 1.5F && dx > 0.6F * dy);
}

// ---- the popup ----

bool pressed_in_the_list(widgets::Kit& kit) {
  // Tests just the pointer's place against the rectangle stored at the last drawing; the callers
  // check for the press itself.
  const auto open = kit.memory().get<Open>(open_id());
  if (!open || !open->list_rect) return false;
  return contains(*open->list_rect, pointer_now());
}

// Removes the picker's and the search's records but, unlike close_and_forget(), leaves the own
// window's place alone.
void close(widgets::Kit& kit) { forget(kit); }

std::optional<OpenView> open_view(widgets::Kit& kit) {
  const auto open = kit.memory().get<Open>(open_id());
  if (!open) return std::nullopt;
  return OpenView{open->target, open->path, open->position, open->size, open->anchor, open->own_window};
}

// Gives JSON null when no picker is open. Positions are relative to origin, and both rectangles
// are arrays of left, top, width and height.
nlohmann::ordered_json report(widgets::Kit& kit, Point origin) {
  const auto view = open_view(kit);
  if (!view) return nullptr;
  nlohmann::ordered_json target;
  if (const auto* insert = std::get_if<InsertTarget>(&view->target)) {
    target = {{"kind", "insert"}, {"track", insert->track.value}, {"slot", insert->slot}};
  } else {
    target = {{"kind", "instrument"}, {"track", target_track(view->target).value}};
  }
  const widgets::Rect& a = view->anchor;
  return {{"target", std::move(target)},
          {"path_length", view->path.size()},
          {"anchor", {a.left - origin.x, a.top - origin.y, a.width(), a.height()}},
          {"rect", {view->position.x - origin.x, view->position.y - origin.y, view->size.width, view->size.height}},
          {"own_window", view->own_window}};
}

// A slot calls this with its own response in each pass it is drawn. The call opens the picker,
// closes it on a second click, and keeps the picker alive for the slot it hangs from.
void offer(widgets::Kit& kit, const widgets::Response& response, const PickerTarget& target) {
  auto open = kit.memory().get<Open>(open_id());
  const std::uint64_t pass = kit.pass();
  const bool anchor = open && open->anchor_id == response.id;
  if (anchor) {
    kit.memory().insert(seen_id(), pass);
    // The slot can move while the picker is open, and the tests for presses on it need its present
    // place.
    if (!same_rect(open->anchor, response.rect)) {
      open->anchor = response.rect;
      kit.memory().insert(open_id(), *open);
    }
  }
  if (!response.clicked) {
    // Sees presses elsewhere in the slot's own window, which show() misses when that is not the
    // main window.
    const bool pressed_here = any_button_pressed() && ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows);
    if (anchor && !response.hovered && pressed_here && !pressed_in_the_list(kit)) close_and_forget(kit);
    return;
  }
  if (anchor) {
    close_and_forget(kit);
    return;
  }
  // Must be written on opening too: without a recent pass here show() would take the slot for gone
  // and close the picker at once.
  kit.memory().insert(seen_id(), pass);
  const ImGuiViewport* viewport = ImGui::GetWindowViewport();
  Open fresh{.target = target};
  fresh.anchor_id = response.id;
  fresh.anchor = response.rect;
  // Coordinates are the toolkit's own: screen ones once windows may leave the main one.
  fresh.desired = {response.rect.left, response.rect.bottom + 2.0F};
  if (viewport != nullptr) {
    fresh.window_at_opening =
        Bounds{viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
  }
  fresh.anchor_top = response.rect.top;
  // Recorded because show() compares the pointer with the slot for outside presses only when the
  // slot lies in the main window.
  fresh.opened_in_main = viewport == nullptr || viewport == ImGui::GetMainViewport();
  // An own window starts afresh at the new slot.
  floating::forget(kit, kOwnWindow);
  // Needed here as well, since a click on another slot can replace an open picker without closing
  // it first.
  kit.memory().remove<plugin_menu::SearchMemory>(search_id());
  kit.memory().insert(open_id(), fresh);
}

void show(AppCore& core, widgets::Kit& kit) {
  // Runs before the early return, so it happens in every frame, with or without a picker.
  plugin_menu::open_just_put(core);
  auto stored = kit.memory().get<Open>(open_id());
  if (!stored) return;
  // Changes go into this copy, while stored keeps the state of the last frame for the focus tests
  // below. The copy is written back only at the end, if the picker stays open.
  Open open = *stored;
  const std::uint64_t pass = kit.pass();
  const auto seen = kit.memory().get<std::uint64_t>(seen_id());
  // One snapshot serves both the check for the track and the columns, so the two agree within the
  // frame.
  const davud_engine::Snapshot held = core.engine.snapshot();
  const davud_model::TrackId track = target_track(open.target);

  // A slot seen in pass 10 keeps the picker through pass 11, and pass 12 closes it. The one pass
  // of grace lets this function run before or after the slot. A track that no longer exists closes
  // the picker too.
  const bool gone = !seen || pass > *seen + 1 || held->track(track) == nullptr;
  const auto pointer = pointer_now();
  // A press on the slot itself is left to offer(), which closes on the second click.
  const bool outside_anchor = !(open.opened_in_main && pointer) || !contains(open.anchor, pointer);
  const bool pressed_outside = pressed_in_main_window() && !pressed_in_the_list(kit) && outside_anchor;
  bool closing = gone || ImGui::IsKeyPressed(ImGuiKey_Escape, false) || pressed_outside;

  const auto cols = columns(open.target, open.path, *held, TreeSources::current());
  const int width = width_in_columns(cols);
  open.height = std::max(open.height, column_area_height(cols, width));
  const Size size = picker_size(width, open.height);

  const ImGuiViewport* main = ImGui::GetMainViewport();
  std::optional<Bounds> bounds = Bounds{main->Pos.x, main->Pos.y, main->Pos.x + main->Size.x, main->Pos.y + main->Size.y};
  if (open.window_at_opening) {
    const Bounds& w = *open.window_at_opening;
    // The bounds cover the main window and the slot's window together: 0 to 1000 and 1000 to 1800
    // across become 0 to 1800, so the picker may reach over from one into the other.
    bounds = Bounds{std::min(bounds->left, w.left), std::min(bounds->top, w.top), std::max(bounds->right, w.right),
                    std::max(bounds->bottom, w.bottom)};
  }
  const Point at = placement(open.desired, open.anchor_top, size, bounds);
  open.position = at;
  open.size = size;
  open.own_window = floating::native();

  Outcome outcome;
  // A picker that is already closing is not drawn, so it cannot report a choice in its last frame.
  if (!closing) {
    const std::vector<Branch> path_before = open.path;
    if (floating::native()) {
      // An OS window of its own, put where the slot wants it every frame.
      floating::resize(kit, kOwnWindow, {size.width, size.height});
      floating::NativeWindowSpec spec;
      spec.frame = picker_frame(0);
      spec.key = std::string(kOwnWindow);
      spec.title = std::string(kOwnWindow);
      spec.default_size = {size.width, size.height};
      spec.place = floating::Size{at.x, at.y};
      spec.fit = true;
      spec.on_top = true;
      bool focused = false;
      // The focus has to be asked inside the callback, because own_window_focused() looks at
      // ImGui's current window. The results come out through the captured references.
      const bool closed_by_os = floating::show_native(kit, spec, [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 0.0F));
        const ImVec2 corner = ImGui::GetWindowPos();
        const widgets::Rect body_rect{corner.x + 5.0F, corner.y + 5.0F, corner.x + size.width - 5.0F,
                                      corner.y + size.height - 5.0F};
        // Presses inside count as the picker's own only while it lies in the main window.
        const bool in_main = ImGui::GetWindowViewport() == ImGui::GetMainViewport();
        open.list_rect = in_main ? std::optional(widgets::Rect{corner.x, corner.y, corner.x + size.width,
                                                               corner.y + size.height})
                                 : std::nullopt;
        outcome = body(kit, open, cols, width, body_rect);
        focused = own_window_focused();
        ImGui::PopStyleVar();
      });
      if (closed_by_os) closing = true;
      if (focused) open.had_focus = true;
      // A press on the slot takes the focus too, but the slot judges that
      // click itself (a second click closes); closing here would let its
      // release open the picker again.
      const bool pressing_the_slot = ImGui::IsAnyMouseDown() && contains(open.anchor, pointer);
      // Uses the focus of earlier frames, so a new window is not closed before it has received the
      // focus.
      if (!focused && stored->had_focus && !pressing_the_slot) closing = true;
    } else {
      // A fixed area over everything else in the main window.
      ImGui::SetNextWindowPos(ImVec2(at.x, at.y));
      ImGui::SetNextWindowSize(ImVec2(size.width, size.height));
      // No rectangle stored means the first drawing here; taking the focus in later frames would
      // disturb the search field.
      if (stored->list_rect == std::nullopt) ImGui::SetNextWindowFocus();
      const widgets::Frame frame = picker_frame(4);
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(5.0F, 5.0F));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, static_cast<float>(frame.corners[0]));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.stroke_width);
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 0.0F));
      ImGui::PushStyleColor(ImGuiCol_WindowBg, widgets::packed(frame.fill));
      ImGui::PushStyleColor(ImGuiCol_Border, widgets::packed(frame.stroke));
      constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                                          ImGuiWindowFlags_NoDocking;
      if (ImGui::Begin("##davud.module_picker.within", nullptr, kFlags)) {
        // Repeated every frame, so a window raised later does not cover the picker.
        davud_kit::imgui::bring_current_window_to_front();
        const widgets::Rect body_rect{at.x + 5.0F, at.y + 5.0F, at.x + size.width - 5.0F, at.y + size.height - 5.0F};
        // Stored for the press tests of the next frame, which run before the picker is drawn
        // again.
        open.list_rect = widgets::Rect{at.x, at.y, at.x + size.width, at.y + size.height};
        outcome = body(kit, open, cols, width, body_rect);
      }
      // End and the pops stand outside the condition, as ImGui wants End even when Begin returned
      // false; the pops match the two colours and four style values pushed above.
      ImGui::End();
      ImGui::PopStyleColor(2);
      ImGui::PopStyleVar(4);
    }
    // The columns were built before the path changed, so the newly opened one appears only in the
    // next frame, which this asks for.
    if (open.path != path_before) core.repaint_wanted = true;
  }

  // A scan request wins over a choice made in the same frame.
  if (outcome.scan) {
    menus::ask_vst3_scan(kit);
    closing = true;
  } else if (outcome.chosen) {
    const auto& [id, instrument] = *outcome.chosen;
    const auto* insert = std::get_if<InsertTarget>(&open.target);
    // Only a module that is no instrument goes into the insert slot. An instrument chosen from an
    // insert slot goes to the track as its instrument instead.
    if (insert != nullptr && !instrument) {
      plugin_menu::put_insert(core, insert->track, insert->slot, id);
    } else {
      plugin_menu::put_instrument(core, track, id);
    }
    closing = true;
  } else if (outcome.escape) {
    closing = true;
  }
  // Returns before the write below, which would otherwise bring the removed record back and leave
  // the picker open.
  if (closing) {
    close_and_forget(kit);
    core.repaint_wanted = true;
    return;
  }
  kit.memory().insert(open_id(), open);
}

}  // namespace davud_ui::mix_window::module_picker
