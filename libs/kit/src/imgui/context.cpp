#include "davud/kit/imgui/context.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

int frame_count(const ImGuiContext& context) { return context.FrameCount; }

const ImGuiViewport* main_viewport(const ImGuiContext& context) {
  return context.Viewports.empty() ? nullptr : context.Viewports[0];
}

int max_texture_width(const ImGuiContext& context) { return context.PlatformIO.Renderer_TextureMaxWidth; }

bool app_focus_lost(const ImGuiContext& context) { return context.IO.AppFocusLost; }

}  // namespace davud_kit::imgui
