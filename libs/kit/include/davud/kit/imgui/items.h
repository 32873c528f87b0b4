#pragma once
// Hand-made widgets: an item placed at a rectangle of the caller's and the
// toolkit's button behaviour over it, and the active item.

#include <imgui.h>

#include "davud/kit/layout/rect.h"

namespace davud_kit::imgui {

using layout::Rect;

enum class Press : unsigned char {
  OnRelease,  // the toolkit's usual click
  OnClick,    // the moment the button goes down
};

// Adds an item of `id` over `rect` (false when it is clipped away).
// `overlap` lets a later item over it take the pointer.
bool add_item(const Rect& rect, ImGuiID id, bool overlap = false);
// Advances the layout cursor by `size` as an item of that size would.
void item_size(ImVec2 size);
// The button behaviour of the item just added; true when pressed.
bool button_behavior(const Rect& rect, ImGuiID id, bool* hovered, bool* held, Press press, bool overlap = false);
// Whether items are submitted disabled here (ImGui::BeginDisabled).
bool items_disabled();

// The item of `id` becomes active as though clicked (a text field takes the keys).
void activate_item(ImGuiID id);
void clear_active_item();
ImGuiID active_id();
// The active item became so this pass.
bool just_activated();
// The item that has the keyboard focus (0 when none).
ImGuiID focus_id();
// The slider or drag of `id` is being typed into as text.
bool typed_in(ImGuiID id);
// A text field is being typed into.
bool text_field_active();
// A widget in use, or one the keyboard reached and shows its cursor on.
// A window's first item the toolkit picks on its own when the window opens,
// or the button last clicked, holds no keys.
bool widget_focused();
// The text field of `id`, when it is the one being edited: select all of
// it (as a double click would) or take its text again from the caller.
void select_all_in_text_field(ImGuiID id);
void reload_text_field(ImGuiID id);

// The pointer, held with `button`, has moved past the drag threshold (the
// toolkit's own when `threshold` is negative).
bool dragged_past(ImGuiMouseButton button, float threshold = -1.0F);

// A drop target over a rectangle of the caller's; end it with ImGui::EndDragDropTarget().
bool begin_drop_target(const Rect& rect, ImGuiID id);

ImGuiID hash_text(const char* text, size_t size, ImGuiID seed = 0);
ImGuiID hash_bytes(const void* data, size_t size, ImGuiID seed = 0);

}  // namespace davud_kit::imgui
