#pragma once
// A program with one audio track on the windowless toolkit, and the input a
// user gives a dialog through the toolkit's event queue: keys, typed text
// and clicks on controls found by their accessible names.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/sound_app.h"

namespace dialog_frames {

using Json = nlohmann::ordered_json;

class DialogFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    frames.io().DisplaySize = ImVec2(1200, 800);
    frames.io().DeltaTime = 1.0F / 60.0F;
  }
  void frame(const std::function<void(ImGuiIO&)>& queue = {});
  void key(ImGuiKey key);
  // Where the control announced under `label` lay in the last frame.
  std::optional<ImVec2> centre_of(std::string_view label);
  // Whether that control took input in the last frame.
  std::optional<bool> enabled(std::string_view label);
  void click_at(ImVec2 at);
  void click(std::string_view label);
  std::size_t steps() const { return app.engine.undo_history().size(); }

  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
};

}  // namespace dialog_frames
