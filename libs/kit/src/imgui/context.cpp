/*
 * Reads single values out of a given ImGui context and ties shared objects to its lifetime through
 * a shutdown hook. The hook's UserData owns a heap vector, which the callback frees. A later call
 * with the same name replaces the contents of that vector instead of adding a second hook.
 */
#include "davud/kit/imgui/context.h"

#include <imgui_internal.h>

#include <utility>

namespace davud_kit::imgui {

namespace {

using HeldUntilDestroyed = std::vector<std::shared_ptr<const void>>;

// A context's shutdown hooks run after it has deleted the atlas it owns.
void release_held_until_destroyed(ImGuiContext*, ImGuiContextHook* hook) {
  delete static_cast<HeldUntilDestroyed*>(std::exchange(hook->UserData, nullptr));
}

}  // namespace

ImGuiIO& io_of(ImGuiContext& context) { return context.IO; }

int frame_count(const ImGuiContext& context) { return context.FrameCount; }

double time(const ImGuiContext& context) { return context.Time; }

const ImGuiViewport* main_viewport(const ImGuiContext& context) {
  return context.Viewports.empty() ? nullptr : context.Viewports[0];
}

int max_texture_width(const ImGuiContext& context) { return context.PlatformIO.Renderer_TextureMaxWidth; }

bool app_focus_lost(const ImGuiContext& context) { return context.IO.AppFocusLost; }

bool owns_atlas(const ImGuiContext& context) { return context.IO.Fonts->OwnerContext == &context; }

void hold_until_destroyed(ImGuiContext& context, std::string_view name, std::vector<std::shared_ptr<const void>> held) {
  const ImGuiID owner = ImHashData(name.data(), name.size());
  for (ImGuiContextHook& hook : context.Hooks) {
    if (hook.Callback != release_held_until_destroyed || hook.Owner != owner) continue;
    auto* kept = static_cast<HeldUntilDestroyed*>(hook.UserData);
    if (kept != nullptr) {
      // The old entries move into held and are released only when it is destroyed, after the new
      // ones are in place, so an object in both lists never loses its last owner in between.
      std::swap(*kept, held);
    } else {
      hook.UserData = new HeldUntilDestroyed(std::move(held));
    }
    return;
  }
  // An empty list can clear an existing hold but does not create a hook.
  if (held.empty()) return;
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Owner = owner;
  hook.Callback = release_held_until_destroyed;
  hook.UserData = new HeldUntilDestroyed(std::move(held));
  ImGui::AddContextHook(&context, &hook);
}

}  // namespace davud_kit::imgui
