/*
 * Lists the keys pressed in this frame's input events, and takes keys or keyboard activation away
 * from other users in the frame.
 */
#include "davud/kit/imgui/input.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

std::vector<ImGuiKey> keys_gone_down() {
  std::vector<ImGuiKey> keys;
  for (const ImGuiInputEvent& e : GImGui->InputEventsTrail) {
    if (e.Type != ImGuiInputEventType_Key || !e.Key.Down) continue;
    if (e.Key.Key < ImGuiKey_NamedKey_BEGIN || e.Key.Key >= ImGuiKey_NamedKey_END) continue;
    keys.push_back(e.Key.Key);
  }
  return keys;
}

void take_key(ImGuiKey key) {
  ImGuiKeyData* data = ImGui::GetKeyData(key);
  data->Down = false;
  // A duration of -1 means that the key is up. Resetting the previous one too keeps ImGui from
  // reporting a release.
  data->DownDuration = -1.0F;
  data->DownDurationPrev = -1.0F;
}

void drop_keyboard_activation() {
  ImGuiContext& g = *GImGui;
  if (g.NavActivateId != 0) g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = 0;
}

void lock_key_owner(ImGuiKey key, ImGuiID owner) { ImGui::SetKeyOwner(key, owner, ImGuiInputFlags_LockThisFrame); }

}  // namespace davud_kit::imgui
