#pragma once
// A windowless toolkit context for the widget kit's tests: frames are run by
// hand, input goes through the toolkit's event queue, and the kit context
// records what the widgets announced.

#include <imgui.h>
#include <imgui_impl_null.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "davud/kit/ui/kit.h"

namespace widgets_test {

class Frames {
 public:
  Frames() {
    previous_ = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigInputTrickleEventQueue = false;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui_ImplNull_Init();
    kit_ = std::make_unique<davud_kit::ui::Context>(ctx_);
    frame([] {});
  }
  ~Frames() {
    ImGui::SetCurrentContext(ctx_);
    kit_.reset();
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(ctx_);
    ImGui::SetCurrentContext(previous_);
  }
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;

  davud_kit::ui::Context& kit() { return *kit_; }

  // One frame with `ui` inside a full-screen window; `input` queues events.
  void frame(const std::function<void()>& ui, const std::function<void(ImGuiIO&)>& input = {}) {
    ImGui::SetCurrentContext(ctx_);
    ImGui_ImplNull_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    if (pointer_) io.AddMousePosEvent(pointer_->x, pointer_->y);
    if (input) input(io);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar();
    ui();
    ImGui::End();
    ImGui::Render();
    ImGui_ImplNullRender_RenderDrawData(ImGui::GetDrawData());
  }

  void move(float x, float y) { pointer_ = ImVec2(x, y); }
  void press(const std::function<void()>& ui) {
    frame(ui, [](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
  }
  void release(const std::function<void()>& ui) {
    frame(ui, [](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  }
  void click(float x, float y, const std::function<void()>& ui) {
    move(x, y);
    frame(ui);
    press(ui);
    release(ui);
  }
  // Holds a modifier key down (or lets it go) from the next frame on.
  void hold(ImGuiKey modifier, bool down, const std::function<void()>& ui) {
    frame(ui, [=](ImGuiIO& io) { io.AddKeyEvent(modifier, down); });
  }
  void key(ImGuiKey key, const std::function<void()>& ui) {
    frame(ui, [=](ImGuiIO& io) { io.AddKeyEvent(key, true); });
    frame(ui, [=](ImGuiIO& io) { io.AddKeyEvent(key, false); });
  }
  // Press at (x, y), then move by (dx, dy) in `steps` frames, then release.
  void drag(float x, float y, float dx, float dy, int steps, const std::function<void()>& ui) {
    move(x, y);
    frame(ui);
    press(ui);
    for (int i = 1; i <= steps; ++i) {
      move(x + dx * static_cast<float>(i) / static_cast<float>(steps),
           y + dy * static_cast<float>(i) / static_cast<float>(steps));
      frame(ui);
    }
    release(ui);
  }

  // The node announced this frame with that label and role.
  const davud_kit::ui::AccessNode* find(std::string_view label, davud_kit::ui::Role role) {
    for (const auto& node : kit_->access().nodes()) {
      if (node.label == label && node.role == role) return &node;
    }
    return nullptr;
  }

 private:
  ImGuiContext* previous_ = nullptr;
  ImGuiContext* ctx_ = nullptr;
  std::unique_ptr<davud_kit::ui::Context> kit_;
  std::optional<ImVec2> pointer_;
};

}  // namespace widgets_test
