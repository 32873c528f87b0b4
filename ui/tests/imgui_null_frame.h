#pragma once
// A Dear ImGui context on the windowless backend: frames run without X or GL,
// with the same per-frame order as the program's window loop (platform input,
// the input hook, NewFrame, the drawing pass, Render).

#include <functional>

#include <imgui.h>
#include <imgui_impl_null.h>

#include "davud/kit/imgui/context.h"

namespace davud_ui::testing {

class NullFrames {
 public:
  NullFrames() : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    ImGui_ImplNull_Init();
  }
  ~NullFrames() {
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(context_);
  }
  NullFrames(const NullFrames&) = delete;
  NullFrames& operator=(const NullFrames&) = delete;

  ImGuiContext& context() { return *context_; }
  ImGuiIO& io() { return davud_kit::imgui::io_of(*context_); }

  // One frame: `platform` queues what a backend would (the user's input),
  // `hook` edits the queue before the toolkit takes it, `draw` runs inside it.
  void frame(const std::function<void()>& platform, const std::function<void()>& hook,
             const std::function<void()>& draw) {
    ImGui_ImplNull_NewFrame();
    if (platform) platform();
    if (hook) hook();
    ImGui::NewFrame();
    if (draw) draw();
    ImGui::Render();
    ImGui_ImplNullRender_RenderDrawData(ImGui::GetDrawData());
  }

 private:
  ImGuiContext* context_;
};

}  // namespace davud_ui::testing
