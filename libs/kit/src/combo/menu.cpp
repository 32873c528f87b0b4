#include "davud/kit/combo/menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace davud_kit::combo {

namespace {

float pivot(Align a) { return a == Align::Start ? 0.0F : a == Align::End ? 1.0F : 0.5F; }
float point(Align a, float lo, float hi) { return a == Align::Start ? lo : a == Align::End ? hi : (lo + hi) / 2; }

// The list's top-left corner for an alignment and a list size.
std::pair<float, float> place(const Alignment& a, const layout::Rect& anchor, std::pair<float, float> size) {
  const float x = point(a.anchor_x, anchor.left, anchor.right) - pivot(a.list_x) * size.first;
  const float y = point(a.anchor_y, anchor.top, anchor.bottom) - pivot(a.list_y) * size.second;
  return {x, y};
}

bool fits(const Alignment& a, const layout::Rect& anchor, std::pair<float, float> size, const layout::Rect& content) {
  const auto [x, y] = place(a, anchor, size);
  return y >= content.top && y + size.second <= content.bottom && x >= content.left && x + size.first <= content.right;
}

}  // namespace

float room(const Alignment& a, float anchor_top, float anchor_bottom, const layout::Rect& content) {
  if (a.anchor_y == Align::End && a.list_y == Align::Start) return content.bottom - anchor_bottom;
  if (a.anchor_y == Align::Start && a.list_y == Align::End) return anchor_top - content.top;
  return content.bottom - content.top;
}

Alignment best_alignment(const Alignment& preferred, const std::vector<Alignment>& alternatives,
                         const layout::Rect& anchor, std::pair<float, float> size, const layout::Rect& content) {
  if (fits(preferred, anchor, size, content)) return preferred;
  for (const auto& a : alternatives) {
    if (fits(a, anchor, size, content)) return a;
  }
  return preferred;
}

Alignment choose_side(const Alignment& best, std::optional<float> last_height,
                      std::optional<std::pair<float, float>> extent, const layout::Rect& content) {
  if (!last_height || !extent) return best;
  const float best_room = room(best, extent->first, extent->second, content);
  if (*last_height > best_room) {
    const Alignment mirrored = best.flipped();
    if (room(mirrored, extent->first, extent->second, content) > best_room) return mirrored;
  }
  return best;
}

bool shown_last_pass(ui::Context& kit, ui::Id list) {
  const auto state = kit.memory().get<ListState>(list);
  return state && state->shown_pass + 1 == kit.pass();
}

std::optional<std::pair<float, float>> last_size(ui::Context& kit, ui::Id list) {
  const auto state = kit.memory().get<ListState>(list);
  return state ? state->size : std::nullopt;
}

bool popup_open(ui::Context& kit, ui::Id list) { return ImGui::IsPopupOpen(kit.imgui_id(list), ImGuiPopupFlags_None); }

std::pair<Alignment, bool> side(ui::Context& kit, const Popup& popup, bool peek) {
  const ui::Id key = side_key(popup.id);
  const Alignment best = best_alignment(popup.preferred, popup.alternatives, popup.anchor,
                                        last_size(kit, popup.id).value_or(popup.expected_size),
                                        ui::screen_content_rect());
  if (!popup_open(kit, popup.id) || !shown_last_pass(kit, popup.id)) {
    kit.memory().remove<Alignment>(key);
    return {best, false};
  }
  if (auto remembered = kit.memory().get<Alignment>(key)) return {*remembered, true};
  if (peek) return {best, false};
  const auto size = last_size(kit, popup.id);
  const std::optional<float> height = size ? std::optional<float>(size->second) : std::nullopt;
  const Alignment chosen =
      choose_side(best, height, std::pair{popup.anchor.top, popup.anchor.bottom}, ui::screen_content_rect());
  kit.memory().insert(key, chosen);
  return {chosen, true};
}

Menu Menu::with_popup(ui::Context& kit, Popup popup, const ui::Response& anchor) {
  const bool mirrored = false;  // the toolkit's horizontal mirror flag; ImGui has none
  popup.alternatives = {Alignment::above(mirrored)};
  popup.anchor = anchor.rect;
  Menu menu(kit, std::move(popup));
  menu.max_height_ = 200.0F;
  return menu;
}

Menu Menu::create(ui::Context& kit, const ui::Response& anchor) {
  Popup popup;
  popup.id = popup_id(anchor.id);
  popup.preferred = Alignment::below(false);
  return with_popup(kit, std::move(popup), anchor);
}

bool Menu::run(const std::function<void()>& header, const std::function<void()>& body,
               const std::function<void()>& footer) {
  auto& memory = kit_->memory();
  const ui::Id id = popup_.id;
  // A list that ignores clicks stays open when the toolkit closed it for a
  // press outside it; the anchor's own click, Escape and a close from the
  // caller's closures still close it.
  const ui::Id closed_key = ui::derive(id, "davud-closed-by-list");
  const bool closed_by_list = memory.take<bool>(closed_key).value_or(false);
  if (close_ == CloseBehavior::IgnoreClicks && !popup_open(*kit_, id) && shown_last_pass(*kit_, id) && !closed_by_list &&
      !ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    // The toolkit closes a popup at the end of the frame of the press, so
    // the press looked for is this frame's or the last one's.
    const ImGuiIO& io = ImGui::GetIO();
    const double recent = ImGui::GetTime() - 1.5 * static_cast<double>(io.DeltaTime);
    int latest = -1;
    for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) {
      if (io.MouseClickedTime[b] >= recent && (latest < 0 || io.MouseClickedTime[b] > io.MouseClickedTime[latest])) {
        latest = b;
      }
    }
    if (latest >= 0 && !popup_.anchor.contains(io.MouseClickedPos[latest].x, io.MouseClickedPos[latest].y)) {
      ImGui::OpenPopupEx(kit_->imgui_id(id), ImGuiPopupFlags_None);
    }
  }
  // The list's style: what the modifier pushes is popped after the list.
  ImGuiContext& g = *GImGui;
  const int vars_before = g.StyleVarStack.Size;
  const int colors_before = g.ColorStack.Size;
  const bool styled = style_ && *style_ && popup_open(*kit_, id);
  if (styled) (*style_)();
  const auto restore_style = [&] {
    if (!styled) return;
    if (g.StyleVarStack.Size > vars_before) ImGui::PopStyleVar(g.StyleVarStack.Size - vars_before);
    if (g.ColorStack.Size > colors_before) ImGui::PopStyleColor(g.ColorStack.Size - colors_before);
  };
  const bool remeasure = memory.take<bool>(remeasure_key(id)).value_or(false);
  if (popup_.expected_size.second <= 0.0F) popup_.expected_size = {popup_.anchor.width(), max_height_};
  const auto [alignment, pinned] = side(*kit_, popup_, remeasure);
  alignment_ = alignment;
  if (!shown_last_pass(*kit_, id)) memory.remove<std::uint8_t>(remeasures_key(id));
  const std::uint8_t count = memory.get<std::uint8_t>(remeasures_key(id)).value_or(0);

  const layout::Rect content = ui::screen_content_rect();
  const float list_room = pinned ? room(alignment, popup_.anchor.top, popup_.anchor.bottom, content)
                                 : content.bottom - content.top;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float insets = style.WindowPadding.y * 2 + 2 * style.PopupBorderSize;
  list_height_ = std::isnan(list_room) ? max_height_ : std::fmax(std::fmin(max_height_, list_room - insets), 0.0F);

  if (!popup_open(*kit_, id)) {
    restore_style();
    return false;
  }
  const float width = popup_.anchor.width();
  const auto [x, y] = place(alignment, popup_.anchor, {width, 0.0F});
  ImGui::SetNextWindowPos(ImVec2(point(alignment.anchor_x, popup_.anchor.left, popup_.anchor.right),
                                 point(alignment.anchor_y, popup_.anchor.top, popup_.anchor.bottom)),
                          ImGuiCond_Always, ImVec2(pivot(alignment.list_x), pivot(alignment.list_y)));
  (void)x;
  (void)y;
  // Sized by hand from what the contents took last pass (the full height
  // before the first measurement): an auto-sized popup lags behind its
  // contents, and a list too short for its rows would skip them.
  const auto last = last_size(*kit_, id);
  const float height = std::fmin(last ? last->second : list_height_ + insets, list_height_ + insets);
  ImGui::SetNextWindowSize(ImVec2(width, std::fmax(height, insets)));
  const bool open = ImGui::BeginPopupEx(kit_->imgui_id(id), ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings |
                                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar);
  if (!open) {
    restore_style();
    return false;
  }
  // A list whose side and size are not known yet is laid out unseen: an
  // opacity that rounds to nothing in 8-bit colour (at exactly 0 the toolkit
  // would skip laying out the contents as well).
  if (remeasure && !pinned) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.001F);
  const float top = ImGui::GetCursorScreenPos().y;
  header();
  const float used_by_header = ImGui::GetCursorScreenPos().y - top;
  const float reserve = footer ? memory.get<float>(footer_height_key(id)).value_or(0.0F) + style.ItemSpacing.y : 0.0F;
  const float rows_max = std::fmax(list_height_ - used_by_header - reserve, 0.0F);
  // The scrolled region is as tall as its contents were, up to what is left:
  // sized by hand, since an auto-sized child lags a frame behind.
  const ui::Id rows_key = ui::derive(id, "davud-rows-height");
  const float rows_height = std::fmin(memory.get<float>(rows_key).value_or(rows_max), rows_max);
  ImGui::BeginChild(kit_->imgui_id(ui::derive(id, "rows")), ImVec2(0, std::fmax(rows_height, 1.0F)), ImGuiChildFlags_NavFlattened,
                    ImGuiWindowFlags_None);
  body();
  ImGuiWindow* rows_window = ImGui::GetCurrentWindow();
  const float rows_content = rows_window->DC.CursorMaxPos.y - rows_window->DC.CursorStartPos.y;
  ImGui::EndChild();
  memory.insert(rows_key, rows_content);
  if (footer) {
    const float footer_top = ImGui::GetCursorScreenPos().y;
    footer();
    const float measured = ImGui::GetCursorScreenPos().y - footer_top - style.ItemSpacing.y;
    const auto stored = memory.get<float>(footer_height_key(id));
    if (stored && std::fabs(*stored - measured) <= 0.5F) {
      if (count != 0) memory.remove<std::uint8_t>(remeasures_key(id));
    } else {
      memory.insert(footer_height_key(id), measured);
      if (count <= 1) {
        memory.insert(remeasure_key(id), true);
        memory.insert(remeasures_key(id), static_cast<std::uint8_t>(count + 1));
      }
    }
  }
  if (remeasure && !pinned) ImGui::PopStyleVar();
  // The height the list's contents take this pass: the toolkit's own window
  // size follows a frame or two behind an auto-sized child.
  const float natural = insets + used_by_header + std::fmin(rows_content, rows_max) + reserve;
  const ImVec2 size(ImGui::GetWindowSize().x, std::fmin(natural, list_height_ + insets));
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  if (close_ == CloseBehavior::CloseOnClick && hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
      ImGui::IsAnyItemHovered()) {
    ImGui::CloseCurrentPopup();
  }
  // Inside the popup the toolkit's open test looks one level deeper.
  const bool closed_inside = !ImGui::IsPopupOpen(kit_->imgui_id(id), ImGuiPopupFlags_AnyPopupLevel);
  ImGui::EndPopup();
  restore_style();
  if (closed_inside) memory.insert(closed_key, true);
  memory.insert(id, ListState{kit_->pass(), std::pair{size.x, size.y}});
  kit_->access().announce({id, ui::Role::ListBox, {}, {}, true, false, 0});
  return true;
}

}  // namespace davud_kit::combo
