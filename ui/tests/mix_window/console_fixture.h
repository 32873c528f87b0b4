/*
 * Drives the mixing console without an OS window and lets tests read back what it drew. Gestures
 * such as click() and drag() are built from calls to frame(), which feeds the queued input to
 * ImGui and draws the console with its floating windows. find() then reads the places announced in
 * the last frame, so a test draws a frame before it looks and another after a change. The app, the
 * ImGui context and the pointer's place last for one test.
 */
#pragma once
// A console on a windowless toolkit context against a real engine: frames
// with pointer and keys fed through the toolkit's event queue, and widgets
// found by the names and roles they announce.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_null.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/mix_window/content.h"
#include "davud/ui/mix_window/loose_faders.h"
#include "davud/ui/sound_app.h"

namespace console_fixture {

using davud_kit::ui::Role;
using nlohmann::ordered_json;

class Console : public ::testing::Test {
 protected:
  // Makes an ImGui context of its own and remembers the one that was current. The toolkit context
  // is made last because it wraps the new ImGui context.
  Console() : app_{davud_engine::Engine{}, nullptr, {}} {
    previous_ = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from loading or saving window settings on disk, so one run can't affect the
    // next.
    io.IniFilename = nullptr;
    // By default ImGui may spread queued events over several frames. Switched off, all that a test
    // feeds into one frame() takes effect in that frame.
    io.ConfigInputTrickleEventQueue = false;
    ImGui_ImplNull_Init();
    app_.gui_context = std::make_shared<davud_kit::ui::Context>(ctx_);
  }
  // Takes things down in reverse: the toolkit context goes while the ImGui context it wraps still
  // exists, and the earlier context becomes current again last.
  ~Console() override {
    ImGui::SetCurrentContext(ctx_);
    app_.gui_context.reset();
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(ctx_);
    ImGui::SetCurrentContext(previous_);
  }

  // Runs the track.new command and looks the new track up by name. The first match wins, so names
  // must differ within a test. On failure the test is marked as failed but goes on, with a default
  // id.
  davud_model::TrackId add(std::string_view name, std::string_view kind, std::string_view format) {
    const auto made = app_.run("track.new", {{"name", name}, {"kind", kind}, {"format", format}});
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error());
    for (const auto& track : app_.engine.session().tracks) {
      if (track.name == name) return track.id;
    }
    ADD_FAILURE() << "no track " << name;
    return {};
  }
  const davud_model::track::Track& track(davud_model::TrackId id) { return *app_.engine.session().track(id); }
  // The length of the undo history. Tests compare it before and after a gesture.
  std::size_t steps() const { return app_.engine.undo_history().size(); }

  // Draws one frame of a sixtieth of a second. The input function runs after the time step and the
  // pointer are set, so it can lengthen this frame or press a button at the current place, and
  // before NewFrame(), which takes the events in.
  void frame(const std::function<void(ImGuiIO&)>& input = {}) {
    ImGui::SetCurrentContext(ctx_);
    ImGui_ImplNull_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0F / 60.0F;
    if (pointer_) io.AddMousePosEvent(pointer_->x, pointer_->y);
    if (input) input(io);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("console", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    davud_ui::mix_window::content(davud_ui::frame::mix_window_host(app_));
    ImGui::End();
    davud_ui::mix_window::floating_windows(davud_ui::frame::mix_window_host(app_), *app_.gui_context);
    ImGui::Render();
    ImGui_ImplNullRender_RenderDrawData(ImGui::GetDrawData());
    // Nothing unless a test gave the toolkit OS windows to open.
    ImGui::UpdatePlatformWindows();
  }
  // Only stores the place; the console learns of it in the next frame().
  void move(float x, float y) { pointer_ = ImVec2(x, y); }
  void button(bool down) {
    frame([down](ImGuiIO& io) { io.AddMouseButtonEvent(0, down); });
  }
  // The pointer rests on the spot for a frame before the press, so the widget is hovered by then.
  // Press and release get a frame each.
  void click(ImVec2 at) {
    move(at.x, at.y);
    frame();
    button(true);
    button(false);
  }
  // Presses at the start, moves in equal parts and releases at the end. With 30 points in 6 steps,
  // the third frame is 15 points along.
  void drag(ImVec2 from, ImVec2 by, int steps) {
    move(from.x, from.y);
    frame();
    button(true);
    for (int i = 1; i <= steps; ++i) {
      move(from.x + by.x * static_cast<float>(i) / static_cast<float>(steps),
           from.y + by.y * static_cast<float>(i) / static_cast<float>(steps));
      frame();
    }
    button(false);
    frame();
  }
  // The whole text arrives in one frame, so a field must already have the keyboard.
  void type(std::string_view text) {
    frame([&](ImGuiIO& io) { io.AddInputCharactersUTF8(std::string(text).c_str()); });
  }
  void key(ImGuiKey which) {
    frame([which](ImGuiIO& io) { io.AddKeyEvent(which, true); });
    frame([which](ImGuiIO& io) { io.AddKeyEvent(which, false); });
  }

  // The widget announced this frame under that label and role.
  std::optional<davud_kit::ui::Rect> find(std::string_view label, Role role, std::size_t nth = 0) {
    // The count goes down only on a full match, because the && stops earlier for other widgets.
    // With nth 1 the first match is passed over and the second returned.
    for (const auto& node : app_.gui_context->access().nodes()) {
      if (node.label == label && node.role == role && nth-- == 0) return node.rect;
    }
    return std::nullopt;
  }
  static ImVec2 centre(const davud_kit::ui::Rect& r) { return ImVec2(r.center_x(), r.center_y()); }

  // Frames while a modifier key is held.
  void with_key(ImGuiKey which, const std::function<void()>& body) {
    // The key stays down through all frames the body draws, and calls can be nested to hold two
    // keys.
    frame([which](ImGuiIO& io) { io.AddKeyEvent(which, true); });
    body();
    frame([which](ImGuiIO& io) { io.AddKeyEvent(which, false); });
  }

  davud_ui::SoundApp app_;
  ImGuiContext* previous_ = nullptr;
  ImGuiContext* ctx_ = nullptr;
  // Empty until the first move(), and until then no pointer place is sent.
  std::optional<ImVec2> pointer_;
};

}  // namespace console_fixture
