#pragma once
// The dialog host drawn on the windowless toolkit for the form tests: input
// goes through the toolkit's event queue, and widgets are found by the
// accessible name they announced in the last frame.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/dialogs/host.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/sound_app.h"

namespace form_frames {

namespace hosts = davud_ui::frame;

class FormFrames {
 public:
  explicit FormFrames(davud_ui::SoundApp& app) : app_(app) {
    frames_.io().DisplaySize = ImVec2(1400, 1000);
    frames_.io().DeltaTime = 1.0F / 60.0F;
    frames_.io().ConfigInputTrickleEventQueue = false;
  }

  void frame(const std::function<void(ImGuiIO&)>& queue = {}) {
    frames_.frame(
        [&] {
          if (pointer_) frames_.io().AddMousePosEvent(pointer_->x, pointer_->y);
          if (queue) queue(frames_.io());
        },
        {}, [&] { davud_ui::dialogs::show(app_.core, hosts::dialogs_host(app_)); });
  }
  void key(ImGuiKey which, bool ctrl = false) {
    frame([&](ImGuiIO& io) {
      if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, true);
      io.AddKeyEvent(which, true);
    });
    frame([&](ImGuiIO& io) {
      io.AddKeyEvent(which, false);
      if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, false);
    });
  }
  void type(const char* text) {
    frame([&](ImGuiIO& io) { io.AddInputCharactersUTF8(text); });
  }
  // Replaces the focused field's text.
  void retype(const char* text) {
    key(ImGuiKey_A, true);
    type(text);
  }
  // The widget announced in the last frame under that name.
  std::optional<davud_kit::ui::AccessNode> node(std::string_view label) {
    for (const auto& found : davud_ui::docking::kit_context(app_.core).access().nodes()) {
      if (found.label == label) return found;
    }
    return std::nullopt;
  }
  // A click in the middle of the named widget; false when it was not drawn.
  bool click(std::string_view label) {
    const auto found = node(label);
    if (!found) return false;
    pointer_ = ImVec2(found->rect.center_x(), found->rect.center_y());
    frame();
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    return true;
  }
  // The open dialog's window, or null.
  std::optional<davud_kit::imgui::WindowSummary> dialog_window() {
    std::optional<davud_kit::imgui::WindowSummary> window;
    for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(frames_.context())) {
      if (std::string_view(w.name).find("###dialog_") != std::string_view::npos && w.active) window = w;
    }
    return window;
  }
  // The left edge of the open dialog's contents, inside its padding.
  float dialog_content_left() {
    const auto window = dialog_window();
    return window ? window->pos.x + ImGui::GetStyle().WindowPadding.x : 0.0F;
  }
  // A click on the button row's action button at the bottom right of the dialog window.
  void click_action() {
    const auto window = dialog_window();
    ASSERT_TRUE(window.has_value());
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    pointer_ = ImVec2(window->pos.x + window->size.x - padding.x - 44.0F, window->pos.y + window->size.y - padding.y - 14.0F);
    frame();
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  }

 private:
  davud_ui::testing::NullFrames frames_;
  davud_ui::SoundApp& app_;
  std::optional<ImVec2> pointer_;
};

}  // namespace form_frames
