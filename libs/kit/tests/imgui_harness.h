#pragma once
// A headless ImGui context on the null backend for the kit's widget tests:
// frames are driven by hand and input goes through ImGui's event queue.

#include <imgui.h>
#include <imgui_impl_null.h>
#include <imgui_internal.h>

#include <functional>

#include "davud/kit/ui/kit.h"

namespace kit_test {

class Headless {
public:
  Headless() {
    IMGUI_CHECKVERSION();
    previous_ = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigInputTrickleEventQueue = false;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui_ImplNull_Init();
    kit_ = std::make_unique<davud_kit::ui::Context>(ctx_);
    // ImGui learns which window lies under the pointer from the previous frame.
    frame([] {});
  }
  ~Headless() {
    ImGui::SetCurrentContext(ctx_);
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(ctx_);
    ImGui::SetCurrentContext(previous_);
  }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  davud_kit::ui::Context& kit() { return *kit_; }

  // One frame: `input` queues events, `ui` runs inside a full-screen window.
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
  }

  void move(float x, float y) { pointer_ = ImVec2(x, y); }
  void press(const std::function<void()>& ui, int button = 0) {
    frame(ui, [button](ImGuiIO& io) { io.AddMouseButtonEvent(button, true); });
  }
  void release(const std::function<void()>& ui, int button = 0) {
    frame(ui, [button](ImGuiIO& io) { io.AddMouseButtonEvent(button, false); });
  }
  // `presses` presses of a key within one frame (the key stays down at its
  // end); `lift` lets it go in the next frame.
  void key(const std::function<void()>& ui, ImGuiKey key, int presses = 1, bool ctrl = false) {
    frame(ui, [&](ImGuiIO& io) {
      if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, true);
      for (int i = 0; i < presses; ++i) {
        if (i > 0) io.AddKeyEvent(key, false);
        io.AddKeyEvent(key, true);
      }
    });
  }
  void lift(const std::function<void()>& ui, ImGuiKey key) {
    frame(ui, [&](ImGuiIO& io) {
      io.AddKeyEvent(key, false);
      io.AddKeyEvent(ImGuiMod_Ctrl, false);
    });
  }
  // A click: move, press, release over three frames.
  void click(float x, float y, const std::function<void()>& ui, int button = 0) {
    move(x, y);
    frame(ui);
    press(ui, button);
    release(ui, button);
  }

private:
  ImGuiContext* previous_ = nullptr;
  ImGuiContext* ctx_ = nullptr;
  std::unique_ptr<davud_kit::ui::Context> kit_;
  std::optional<ImVec2> pointer_;
};

}  // namespace kit_test
