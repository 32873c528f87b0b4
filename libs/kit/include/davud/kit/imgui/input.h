#pragma once
// The keys of this pass as the toolkit received them, and taking one away.

#include <vector>

#include <imgui.h>

namespace davud_kit::imgui {

// The named keys that went down this pass, in input order (repeats too,
// when one arrives twice).
std::vector<ImGuiKey> keys_gone_down();
// Drops `key` from the rest of this pass and from the held keys, so that
// no later reader sees it pressed (now or, while it is held, later).
void take_key(ImGuiKey key);
// A widget the keyboard activated this pass (Space, Enter on a focused one) is not.
void drop_keyboard_activation();
// `key` is owned by `owner` for the rest of this pass.
void lock_key_owner(ImGuiKey key, ImGuiID owner);

}  // namespace davud_kit::imgui
