// The studio windows and the Spatial Renderer on a real window (GLFW +
// OpenGL under Xvfb in the tests), one at a time, written as pictures in the
// light and the dark theme with the places of the window and of the controls
// it announced.
//
//   studio_shots DIR   writes DIR/<title>-<theme>.ppm and DIR/geometry.json

#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/imgui/windows.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/model/session.h"
#include "davud/ui/panels/studio_windows/extra_windows.h"
#include "davud/ui/panels/studio_windows/window_set.h"
#include "davud/ui/sound_app.h"
#include "support/offscreen_shots.h"

namespace studio_shots {

constexpr int kWidth = 1000;
constexpr int kHeight = 760;

// Both window sets are called in the same frame; the switches that shots() sets beforehand decide
// which window appears in the picture.
davud_test::offscreen::Picture frame(davud_test::offscreen::Window& window, davud_ui::SoundApp& app) {
  return window.frame([&] {
    davud_ui::panels::studio_windows::show(davud_ui::frame::studio_host(app), davud_ui::docking::kit_context(app.core));
    davud_ui::panels::extra_windows::show(davud_ui::frame::extra_windows_host(app),
                                          davud_ui::docking::kit_context(app.core), ImGui::GetTime());
  });
}

// Two tracks (one selected, both reading automation), a 5.1 main output
// with one track routed as an object.
void seed(davud_ui::SoundApp& app) {
  using namespace davud_model;
  auto& session = app.engine.session_mut();
  auto keys = track::Track::create(TrackId{500}, "Keys", track::TrackKind::Audio, {}, {218, 136, 85});
  auto drums = track::Track::create(TrackId{502}, "Drums", track::TrackKind::Audio, {}, {98, 120, 211});
  drums.mixer.surround = davud_model::mixer::SurroundPan{};
  drums.mixer.surround->x = 0.5F;
  drums.mixer.surround->y = 0.5F;
  session.tracks.push_back(keys);
  session.tracks.push_back(drums);
  // The selection and the object flag below name the tracks by the ids given above, 500 for Keys
  // and 502 for Drums, so these numbers have to change together.
  session.edit.selected_tracks = {TrackId{500}};
  session.edit.flags.insert("object.502");
  if (!session.outputs.empty()) session.outputs.front().format = mixer::ChannelFormat{mixer::ChannelFormat::Kind::Surround51};
}

struct Shown {
  std::string title;
  // The renderer's switch is in app.ui_requests and not in UiState, so no member pointer can reach
  // it; shots() tests for null before each use.
  bool davud_ui::UiState::*flag = nullptr;  // none: the renderer
};

// Returns 2 without a window system and 1 as soon as a picture cannot be written. In the second
// case the earlier pictures stay on disk, but geometry.json is not written, because that comes
// after the last picture.
int shots(const std::filesystem::path& dir) {
  davud_test::offscreen::Window window("studio windows", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  seed(app);
  auto& kit = davud_ui::docking::kit_context(app.core);
  const std::vector<Shown> shown = {{"Automation", &davud_ui::UiState::show_automation},
                                    {"MIDI Keyboard", &davud_ui::UiState::show_midi_keyboard},
                                    {"Spatial Renderer", nullptr}};
  nlohmann::json geometry = nlohmann::json::object();
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    for (const Shown& one : shown) {
      // One app lives through the whole run, so the window of the pass before has to be closed, or
      // it would be in this picture too.
      for (const Shown& other : shown) {
        if (other.flag != nullptr) app.state.*other.flag = false;
      }
      app.ui_requests.show_renderer = one.flag == nullptr;
      if (one.flag != nullptr) app.state.*one.flag = true;
      davud_test::offscreen::Picture picture;
      // A new ImGui window can take more than one frame to settle its size, so just the last of
      // the six pictures is kept.
      for (int i = 0; i < 6; ++i) picture = frame(window, app);
      nlohmann::json& place = geometry[light ? "light" : "dark"][one.title];
      for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(*ImGui::GetCurrentContext())) {
        // ImGui builds a child window's name from its parent's, so the prefix alone would match
        // children as well; has_parent rules them out.
        if (w.active && !w.hidden && std::string_view(w.name).starts_with(one.title) && !w.has_parent) {
          place["window"] = {w.pos.x, w.pos.y, w.size.x, w.size.y};
        }
      }
      // The nodes are taken without asking which window they belong to, which works because one
      // window is open at a time. Their rectangles are left, top, right, bottom, while the
      // window's entry above is position and size.
      for (const auto& node : kit.access().nodes()) {
        place["controls"].push_back({{"label", node.label},
                                     {"rect", {node.rect.left, node.rect.top, node.rect.right, node.rect.bottom}},
                                     {"selected", node.selected}});
      }
      const std::string file = one.title + (light ? "-light.ppm" : "-dark.ppm");
      if (!davud_test::offscreen::write_ppm(dir / file, picture)) return 1;
    }
  }
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace studio_shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: studio_shots DIR\n";
    return 2;
  }
  return studio_shots::shots(argv[1]);
}
