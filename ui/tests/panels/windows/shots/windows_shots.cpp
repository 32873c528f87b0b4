// Every setup and utility tool window on a real window (GLFW + OpenGL under
// Xvfb in the tests), drawn by the tool window set with one flag set at a
// time, written as a picture in the light and the dark theme together with
// the places of the window and of the controls it announced.
//
//   windows_shots DIR   writes DIR/<flag>-<theme>.ppm and DIR/geometry.json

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
#include "davud/ui/panels/windows/tool_windows.h"
#include "davud/ui/sound_app.h"
#include "support/offscreen_shots.h"

namespace windows_shots {

constexpr int kWidth = 1000;
constexpr int kHeight = 760;

davud_test::offscreen::Picture frame(davud_test::offscreen::Window& window, davud_ui::SoundApp& app) {
  return window.frame([&] {
    davud_ui::panels::windows::show(davud_ui::frame::tool_windows_host(app), davud_ui::docking::kit_context(app.core));
  });
}

// A MIDI clip with three notes and an audio clip, both selected, and two tracks selected.
void seed(davud_ui::SoundApp& app) {
  using namespace davud_model;
  auto& session = app.engine.session_mut();
  auto keys = track::Track::create(TrackId{500}, "Keys", track::TrackKind::Midi, {}, {218, 136, 85});
  davud_midi::sequence::Sequence seq;
  for (const auto& [pitch, velocity] : std::vector<std::pair<int, int>>{{60, 100}, {64, 90}, {67, 80}}) {
    davud_midi::sequence::Note n;
    n.pitch = static_cast<std::uint8_t>(pitch);
    n.velocity = static_cast<std::uint8_t>(velocity);
    n.start = 480 * (pitch - 60);
    seq.notes.push_back(n);
  }
  keys.clipsets[0].clips.push_back(clip::Clip::midi(ClipId{501}, "Chords", 0, 96000, seq));
  auto drums = track::Track::create(TrackId{502}, "Drums", track::TrackKind::Audio, {}, {98, 120, 211});
  drums.clipsets[0].clips.push_back(clip::Clip::audio(ClipId{503}, "Kick", SourceId{1}, 0, 0, 48000));
  session.tracks.push_back(keys);
  session.tracks.push_back(drums);
  session.comments = "Mix notes";
  session.edit.selected_clips = {ClipId{501}, ClipId{503}};
  session.edit.selected_tracks = {TrackId{500}, TrackId{502}};
}

int shots(const std::filesystem::path& dir) {
  davud_test::offscreen::Window window("tool windows", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  seed(app);
  auto& kit = davud_ui::docking::kit_context(app.core);
  nlohmann::json geometry = nlohmann::json::object();
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    for (const auto& row : davud_ui::panels::windows::tool_window_rows()) {
      const std::string name(row.title);
      for (const auto& other : davud_ui::panels::windows::tool_window_rows()) app.state.*other.flag = false;
      app.state.*row.flag = true;
      davud_test::offscreen::Picture picture;
      for (int i = 0; i < 6; ++i) picture = frame(window, app);
      nlohmann::json& place = geometry[light ? "light" : "dark"][name];
      for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(*ImGui::GetCurrentContext())) {
        if (w.active && !w.hidden && std::string_view(w.name).starts_with(name) && !w.has_parent) {
          place["window"] = {w.pos.x, w.pos.y, w.size.x, w.size.y};
        }
      }
      for (const auto& node : kit.access().nodes()) {
        place["controls"].push_back({{"label", node.label},
                                     {"rect", {node.rect.left, node.rect.top, node.rect.right, node.rect.bottom}},
                                     {"selected", node.selected}});
      }
      const std::string file = name + (light ? "-light.ppm" : "-dark.ppm");
      if (!davud_test::offscreen::write_ppm(dir / file, picture)) return 1;
    }
  }
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace windows_shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: windows_shots DIR\n";
    return 2;
  }
  return windows_shots::shots(argv[1]);
}
