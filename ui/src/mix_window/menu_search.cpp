/*
 * Keeps a search field's text and highlighted row alive between frames in the kit's memory and
 * draws the rows that belong to it. show() has to run first: it draws the field and returns a
 * per-frame object with the normalised query and the key presses. matches() tests a text against
 * that query, and rows() moves the highlight by those keys, writes it back under the same id and
 * reports a choice made by Enter or by click.
 */
#include "davud/ui/mix_window/menu_search.h"

#include <algorithm>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/ui/text_case.h"

namespace davud_ui::mix_window::plugin_menu {

namespace {

namespace ui = davud_kit::ui;

davud_kit::layout::Rect item_rect() {
  return {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y};
}

bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
}

}  // namespace

// Text of blanks alone gives an empty query, which the other functions treat as no search; "  Rev
// EQ " becomes "rev eq".
std::string search_query(std::string_view typed) {
  const auto first = typed.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = typed.find_last_not_of(" \t\r\n\f\v");
  const text_case::LowerCase lower;
  return lower(typed.substr(first, last - first + 1));
}

// A record from pass 10 still counts in passes 10 and 11, but not in 12, when the field has missed
// a pass. Adding to the stored side avoids unsigned wrap-around at pass 0.
bool search_lasts(std::optional<std::uint64_t> stored_pass, std::uint64_t pass) {
  return stored_pass.has_value() && *stored_pass + 1 >= pass;
}

// The final clamp also pulls in a highlight left over from a longer list: 9 with 3 rows becomes 2,
// and no rows give 0.
std::size_t moved_highlight(std::size_t highlight, bool up, bool down, std::size_t total) {
  if (down) ++highlight;
  if (up && highlight > 0) --highlight;
  return std::min(highlight, total == 0 ? 0 : total - 1);
}

std::optional<std::size_t> keyed_choice(std::string_view query, bool enter, std::size_t total, std::size_t highlight) {
  if (query.empty() || !enter || total == 0) return std::nullopt;
  return std::min(highlight, total - 1);
}

MenuSearch MenuSearch::show(widgets::Kit& kit, widgets::Id id, std::string_view hint, float width) {
  const std::uint64_t pass = kit.pass();
  auto memory = kit.memory().get<SearchMemory>(id);
  const bool fresh = !memory || !search_lasts(memory->pass, pass);
  if (fresh) memory = SearchMemory{};

  ImGui::PushID(static_cast<int>(id));
  // Focus goes to the next widget, so this must precede the field, and only on a fresh record, or
  // the field would take the focus back every frame.
  if (fresh) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(width);
  const std::string hint_text(hint);
  const bool typed = ImGui::InputTextWithHint("##field", hint_text.c_str(), &memory->text);
  // Enter ends the editing of a single-line field in the same frame, so testing for an active item
  // alone would miss that key press.
  const bool focused = ImGui::IsItemActive() || ImGui::IsItemDeactivated();
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::TextField, hint, item_rect(), memory->text);
  ImGui::PopID();
  if (typed) memory->highlight = 0;

  MenuSearch search;
  search.id = id;
  search.highlight = memory->highlight;
  if (focused) {
    search.up = ImGui::IsKeyPressed(ImGuiKey_UpArrow);
    search.down = ImGui::IsKeyPressed(ImGuiKey_DownArrow);
    search.enter = enter_pressed();
  }
  memory->pass = pass;
  search.query = search_query(memory->text);
  kit.memory().insert(id, std::move(*memory));
  return search;
}

bool MenuSearch::matches(std::string_view text) const {
  if (query.empty()) return true;
  const text_case::LowerCase lower;
  return lower(text).find(query) != std::string::npos;
}

MenuSearch::Chosen MenuSearch::rows(widgets::Kit& kit, std::size_t total, float max_height,
                                    const std::function<std::string(std::size_t)>& label,
                                    const std::function<bool(std::size_t)>& also_selected) {
  const float row_height = ImGui::GetFrameHeight();
  const float pitch = row_height + ImGui::GetStyle().ItemSpacing.y;
  const float height = std::min(max_height, pitch * static_cast<float>(total) + 4.0F);

  // The keys move the highlight of this frame's rows.
  highlight = moved_highlight(highlight, up, down, total);
  auto memory = kit.memory().get<SearchMemory>(id).value_or(SearchMemory{});
  memory.highlight = highlight;
  kit.memory().insert(id, memory);

  Chosen result;
  result.index = highlight;
  if (auto keyed = keyed_choice(query, enter, total, highlight)) result.chosen = keyed;

  ImGui::PushID(static_cast<int>(id));
  if (ImGui::BeginChild("rows", ImVec2(0.0F, height))) {
    // Scrolls only in a frame with an arrow key, so the mouse wheel can move the list away from
    // the highlight.
    if (!query.empty() && (up || down) && total > 0) {
      const float top = pitch * static_cast<float>(highlight);
      const float scroll = ImGui::GetScrollY();
      const float shown = ImGui::GetWindowHeight();
      if (top < scroll) ImGui::SetScrollY(top);
      if (top + row_height > scroll + shown) ImGui::SetScrollY(top + row_height - shown);
    }
    ImGuiListClipper clipper;
    // Only visible rows are drawn and labelled; the pitch must equal a row's real advance, or the
    // clipper would show the wrong ones.
    clipper.Begin(static_cast<int>(total), pitch);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const bool keyed = !query.empty() && index == highlight;
        const bool current = query.empty() && also_selected && also_selected(index);
        ImGui::PushID(i);
        if (menu_row(kit, keyed || current, label(index))) {
          result.chosen = index;
          result.index = index;
        }
        ImGui::PopID();
      }
    }
  }
  // ImGui wants EndChild even when BeginChild returned false.
  ImGui::EndChild();
  ImGui::PopID();
  return result;
}

bool menu_row(widgets::Kit& kit, bool selected, std::string_view text) {
  const std::string label(text);
  if (selected) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
  const bool clicked =
      ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_None, ImVec2(0.0F, ImGui::GetFrameHeight()));
  if (selected) ImGui::PopStyleColor();
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, text, item_rect(), {}, selected);
  return clicked;
}

}  // namespace davud_ui::mix_window::plugin_menu
