/*
 * Submits rectangles to the current ImGui context as items, buttons and drop targets, and queries
 * or changes which item is active, focused or being edited.
 */
#include "davud/kit/imgui/items.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

namespace {

ImRect imrect_of(const Rect& r) { return ImRect(r.left, r.top, r.right, r.bottom); }

}  // namespace

bool add_item(const Rect& rect, ImGuiID id, bool overlap) {
  // ItemAdd returns false when the item is clipped, so the caller can skip drawing it.
  return ImGui::ItemAdd(imrect_of(rect), id, nullptr, overlap ? static_cast<ImGuiItemFlags>(ImGuiItemFlags_AllowOverlap) : ImGuiItemFlags_None);
}

void item_size(ImVec2 size) { ImGui::ItemSize(size); }

bool button_behavior(const Rect& rect, ImGuiID id, bool* hovered, bool* held, Press press, bool overlap) {
  // Without a press flag ImGui uses its default, which reports the press when the mouse is
  // released over the item.
  ImGuiButtonFlags flags = press == Press::OnClick ? static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_PressedOnClick) : ImGuiButtonFlags_None;
  if (overlap) flags |= ImGuiButtonFlags_AllowOverlap;
  return ImGui::ButtonBehavior(imrect_of(rect), id, hovered, held, flags);
}

bool items_disabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

void activate_item(ImGuiID id) { ImGui::ActivateItemByID(id); }
void clear_active_item() { ImGui::ClearActiveID(); }
ImGuiID active_id() { return GImGui->ActiveId; }
bool just_activated() { return GImGui->ActiveIdIsJustActivated; }
ImGuiID focus_id() { return ImGui::GetFocusID(); }
bool typed_in(ImGuiID id) { return ImGui::TempInputIsActive(id); }

bool text_field_active() {
  const ImGuiContext& g = *GImGui;
  // The text state keeps its ID after editing ends, so it has to match the active item. The zero
  // test stops two unset ids from matching.
  return g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId;
}

bool widget_focused() {
  const ImGuiContext& g = *GImGui;
  // An active item counts by itself, but one reached by navigation counts only while its cursor is
  // visible.
  return g.ActiveId != 0 || (g.NavId != 0 && g.NavWindow != nullptr && g.NavCursorVisible);
}

void select_all_in_text_field(ImGuiID id) {
  if (ImGuiInputTextState* state = ImGui::GetInputTextState(id)) {
    state->SelectAll();
    // The lock makes ImGui ignore the mouse until its button is up, as a drag would replace the
    // selection.
    state->SelectedAllMouseLock = true;
  }
}

void reload_text_field(ImGuiID id) {
  // An active field edits its own copy of the text, so a buffer changed from outside shows only
  // after a reload.
  if (ImGuiInputTextState* state = ImGui::GetInputTextState(id)) state->ReloadUserBufAndKeepSelection();
}

bool dragged_past(ImGuiMouseButton button, float threshold) { return ImGui::IsMouseDragPastThreshold(button, threshold); }

bool begin_drop_target(const Rect& rect, ImGuiID id) { return ImGui::BeginDragDropTargetCustom(imrect_of(rect), id); }

ImGuiID hash_text(const char* text, size_t size, ImGuiID seed) { return ImHashStr(text, size, seed); }
ImGuiID hash_bytes(const void* data, size_t size, ImGuiID seed) { return ImHashData(data, size, seed); }

}  // namespace davud_kit::imgui
