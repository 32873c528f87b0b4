#include "davud/kit/imgui/context.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

ImGuiIO& io_of(ImGuiContext& context) { return context.IO; }

int frame_count(const ImGuiContext& context) { return context.FrameCount; }

double time(const ImGuiContext& context) { return context.Time; }

const ImGuiViewport* main_viewport(const ImGuiContext& context) {
  return context.Viewports.empty() ? nullptr : context.Viewports[0];
}

int max_texture_width(const ImGuiContext& context) { return context.PlatformIO.Renderer_TextureMaxWidth; }

bool app_focus_lost(const ImGuiContext& context) { return context.IO.AppFocusLost; }

}  // namespace davud_kit::imgui
