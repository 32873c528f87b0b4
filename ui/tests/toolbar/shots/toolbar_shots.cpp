// The toolbar on a real window (GLFW + OpenGL under Xvfb in the tests),
// 1600 points wide, written as a picture in the light and the dark theme.
//
//   toolbar_shots DIR   writes DIR/toolbar-light.ppm and DIR/toolbar-dark.ppm

#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "davud/kit/ui/kit.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/toolbar/strip.h"
#include "support/offscreen_shots.h"

namespace toolbar_shots {

constexpr int kWidth = 1600;
constexpr int kHeight = 120;

// One frame of the toolbar at the window's top.
davud_test::offscreen::Picture frame(davud_test::offscreen::Window& window, davud_ui::SoundApp& app,
                                     davud_kit::ui::Context& kit, davud_ui::toolbar::Toolbar& bar) {
  return window.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    davud_ui::toolbar::show(app.core, kit, bar, {app.passes->meters.master, app.edit_layout.timeline});
    ImGui::End();
  });
}

int shots(const std::filesystem::path& dir) {
  davud_test::offscreen::Window window("toolbar", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_kit::ui::Context kit(ImGui::GetCurrentContext());
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // A known state: loop playback on (a ring on Play), a clipped output at
  // -6 dB on the left and -20 dB on the right.
  (void)app.run("options.loop_playback", nlohmann::ordered_json::object());
  auto& master = app.passes->meters.master;
  master.peak = {std::pow(10.0F, -6.0F / 20.0F), 0.1F};
  master.hold = {std::pow(10.0F, -6.0F / 20.0F), 0.1F};
  master.clip = true;
  davud_ui::toolbar::Toolbar bar;
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    davud_test::offscreen::Picture picture;
    for (int i = 0; i < 5; ++i) picture = frame(window, app, kit, bar);
    if (!davud_test::offscreen::write_ppm(dir / (light ? "toolbar-light.ppm" : "toolbar-dark.ppm"), picture)) return 1;
  }
  return 0;
}

}  // namespace toolbar_shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: toolbar_shots DIR\n";
    return 2;
  }
  return toolbar_shots::shots(argv[1]);
}
