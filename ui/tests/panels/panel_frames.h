/*
 * Runs one panel body frame by frame on an ImGui context of its own, with an engine that has no
 * audio side. A test passes the body to the constructor, prepares the session with ok() and then
 * sends input through click, drag, type or key. These all go through frame(), which queues the
 * input before NewFrame, draws the body in a fixed window and renders to the null backend. The
 * pointer is shared state: move() just stores it, and each later frame sends it again.
 */
#pragma once
// A list panel driven like a user drives it: pointer, wheel, keys and typed
// text through the toolkit's event queue on a windowless context, against a
// real engine, the panel drawn in a full-size window of its own.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_null.h>
#include "davud/kit/testing/imgui_state.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/ui/sound_app.h"

namespace panel_frames {

class PanelFrames : public ::testing::Test {
 protected:
  explicit PanelFrames(std::function<void(davud_ui::SoundApp&)> body, ImVec2 size = ImVec2(420, 600))
      : app_{davud_engine::Engine{}, nullptr, {}}, body_(std::move(body)), size_(size) {
    previous_ = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // With trickling on, ImGui may spread events queued together over several frames. Off, what is
    // queued before a NewFrame takes effect in that frame, so a test can count frames.
    io.ConfigInputTrickleEventQueue = false;
    ImGui_ImplNull_Init();
    app_.gui_context = std::make_shared<davud_kit::ui::Context>(ctx_);
  }
  ~PanelFrames() override {
    // The backend shuts down on the current context, so ctx_ is made current first. The app's
    // handle to it is dropped before the context is destroyed, and the caller's context comes back
    // last.
    ImGui::SetCurrentContext(ctx_);
    app_.gui_context.reset();
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(ctx_);
    ImGui::SetCurrentContext(previous_);
  }

  void ok(std::string_view command, nlohmann::ordered_json params = nlohmann::ordered_json::object()) {
    // A failed ASSERT leaves ok() alone, not the test that called it, which then runs on.
    const auto done = app_.run(command, params);
    ASSERT_TRUE(done.has_value()) << command << ": " << (done ? "" : done.error());
  }
  std::size_t steps() const { return app_.engine.undo_history().size(); }

  void frame(const std::function<void(ImGuiIO&)>& input = {}) {
    ImGui::SetCurrentContext(ctx_);
    ImGui_ImplNull_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0F / 60.0F;
    io.DisplaySize = ImVec2(size_.x + 200, size_.y + 200);
    if (pointer_) io.AddMousePosEvent(pointer_->x, pointer_->y);
    if (input) input(io);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size_);
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body_(app_);
    ImGui::End();
    ImGui::Render();
    ImGui_ImplNullRender_RenderDrawData(ImGui::GetDrawData());
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void move(float x, float y) { pointer_ = ImVec2(x, y); }
  void click(ImVec2 at, int button = 0) {
    move(at.x, at.y);
    frame();
    frame([button](ImGuiIO& io) { io.AddMouseButtonEvent(button, true); });
    frame([button](ImGuiIO& io) { io.AddMouseButtonEvent(button, false); });
    frame();
  }
  void double_click(ImVec2 at) {
    // The second press comes three frames after the first, 0.05 s, well inside ImGui's default
    // double-click time of 0.30 s.
    click(at);
    move(at.x, at.y);
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    frame();
  }
  void drag(ImVec2 from, ImVec2 to, int steps = 8) {
    move(from.x, from.y);
    frame();
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    for (int i = 1; i <= steps; ++i) {
      // The last step has t = 1, so the pointer rests exactly on the target before the release.
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      move(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
      frame();
    }
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    frame();
  }
  void type(std::string_view text) {
    // The copy gives the text the closing null that a string_view need not have.
    frame([text](ImGuiIO& io) { io.AddInputCharactersUTF8(std::string(text).c_str()); });
  }
  void key(ImGuiKey k, bool ctrl = false) {
    frame([k, ctrl](ImGuiIO& io) {
      if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, true);
      io.AddKeyEvent(k, true);
    });
    frame([k, ctrl](ImGuiIO& io) {
      io.AddKeyEvent(k, false);
      if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, false);
    });
  }

  // A child window of the panel whose name holds `part`, or none.
  static ImGuiWindow* child(std::string_view part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      // ImGui keeps windows that are no longer drawn in its list; Active leaves those out.
      if (std::string_view(w->Name).find(part) != std::string_view::npos && w->Active) return w;
    }
    return nullptr;
  }

  davud_ui::SoundApp app_;
  std::function<void(davud_ui::SoundApp&)> body_;
  ImVec2 size_;
  ImGuiContext* ctx_ = nullptr;
  ImGuiContext* previous_ = nullptr;
  std::optional<ImVec2> pointer_;
};

}  // namespace panel_frames
