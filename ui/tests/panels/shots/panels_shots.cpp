// The list panels, Project Info, About, the NoteGrid, the Score Editor and
// the Articulations window on a real window (GLFW + OpenGL
// under Xvfb in the tests), each written as a picture in the light and the
// dark theme, with the places the checker looks at.
//
//   panels_shots DIR   writes DIR/<view>-<theme>.ppm and DIR/geometry.json

#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
#include "davud/ui/panels/about.h"
#include "davud/ui/panels/lists.h"
#include "davud/ui/panels/midi_editor/articulation_rows.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/panels/score_editor.h"
#include "davud/ui/sound_app.h"
#include "support/offscreen_shots.h"

namespace panels_shots {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;

// A window of the toolkit (or a child) whose name holds `part`, as [x, y, w, h].
nlohmann::json rect_of(std::string_view part) {
  for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(*ImGui::GetCurrentContext())) {
    if (std::string_view(w.name).find(part) != std::string_view::npos && w.active) {
      return {w.pos.x, w.pos.y, w.size.x, w.size.y};
    }
  }
  return nullptr;
}

// One frame with `draw` in a panel of `size` at (0, 0) (none: nothing but the floating windows).
davud_test::offscreen::Picture frame(davud_test::offscreen::Window& window, const std::function<void()>& draw,
                                     ImVec2 size) {
  return window.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
  });
}

void seed(davud_ui::SoundApp& app) {
  using nlohmann::ordered_json;
  for (const char* name : {"Drums", "Bass", "Keys"}) (void)app.run("track.new", {{"name", name}, {"kind", "audio"}});
  (void)app.run("edit.select", {{"tracks", ordered_json::array({app.engine.session().tracks[0].id.value})}});
  (void)app.run("track.group", {{"name", "Rhythm"}});
  (void)app.run("markers.add", ordered_json::object());
  (void)app.run("edit.select", {{"start", 96000}, {"end", 144000}});
  (void)app.run("markers.add", {{"kind", "selection"}});
  (void)app.run("edit.undo", ordered_json::object());
  // The cursor back before the second marker: marker 1 is the current one.
  (void)app.run("edit.select", {{"start", 0}, {"end", 0}});
  // One audio file and a clip of it on the first track, the clip selected.
  auto& session = app.engine.session_mut();
  davud_model::source::Source file;
  file.id = davud_model::SourceId{900};
  file.name = "Kick";
  file.channels = 2;
  session.sources.push_back(file);
  auto& drums = session.tracks.mut(0);
  drums.clipsets[0].clips.push_back(
      davud_model::clip::Clip::audio(davud_model::ClipId{901}, "Kick 1", file.id, 0, 0, 48000));
  session.edit.selected_clips = {davud_model::ClipId{901}};
}

// A MIDI track whose four-bar clip is selected, holding a C3 quarter and a
// loud E3 quarter a bar later: what the NoteGrid and the Score Editor show.
void seed_notes(davud_ui::SoundApp& app) {
  using nlohmann::ordered_json;
  (void)app.run("track.new", {{"name", "Keys"}, {"kind", "midi"}});
  const std::uint64_t track = app.engine.session().tracks.back().id.value;
  const auto& session = app.engine.session();
  const std::int64_t end = session.tempo.tick_to_samples(15360, session.sample_rate.hz);
  const auto made = app.run("midi.new_clip", {{"track", track}, {"start", 0}, {"end", end}});
  if (!made) return;
  const auto clip = (*made)["clip"];
  (void)app.run("midi.note_add", {{"clip", clip}, {"pitch", 60}, {"start_ticks", 0}, {"length_ticks", 960}});
  (void)app.run("midi.note_add",
                {{"clip", clip}, {"pitch", 64}, {"start_ticks", 3840}, {"length_ticks", 960}, {"velocity", 127}});
  (void)app.run("edit.select", {{"clips", ordered_json::array({clip})}});
}

int shots(const std::filesystem::path& dir) {
  davud_test::offscreen::Window window("panels", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  seed(app);
  struct View {
    std::string name;
    ImVec2 size;
    std::function<void()> draw;
    std::vector<std::string> parts;  // windows whose places the checker needs
  };
  auto& kit = davud_ui::docking::kit_context(app.core);
  davud_ui::SoundApp notes_app{davud_engine::Engine{}, nullptr, {}};
  seed_notes(notes_app);
  auto& notes_kit = davud_ui::docking::kit_context(notes_app.core);
  const std::vector<View> views = {
      {"history", {320, 400}, [&] { davud_ui::panels::history::undo_history(app.core); }, {"undo_history_rows"}},
      {"markers", {520, 300}, [&] { davud_ui::panels::marker_list::marker_list(app.core); }, {"marker_rows"}},
      {"tracks",
       {260, 400},
       [&] { davud_ui::panels::tracks::tracks_and_groups(app.core); },
       {"tracks_scroll", "groups_scroll"}},
      {"clips", {300, 400}, [&] { davud_ui::panels::clips::clip_list(app.core, *app.dialogs); }, {"clips_scroll"}},
      {"info",
       {1, 1},
       [&] {
         app.state.show_session_info = true;
         davud_ui::panels::about::session_info(app.core, kit);
       },
       {"Project Info###", "project_info_body"}},
      {"about",
       {1, 1},
       [&] {
         app.state.show_about = true;
         davud_ui::panels::about::about(app.core, kit);
       },
       {"About DAVUD STUDIO###"}},
      // The NoteGrid over 0..700 x 0..460, the first note selected (the
      // first frame targets the clip, which clears the selection).
      {"notegrid",
       {720, 480},
       [&] {
         notes_app.midi_editor->selected = {0};
         davud_ui::panels::midi_editor::show(davud_ui::frame::midi_editor_host(notes_app),
                                             {0.0F, 0.0F, 700.0F, 460.0F});
       },
       {}},
      {"score",
       {1, 1},
       [&] {
         notes_app.state.show_score = true;
         davud_ui::panels::score_editor::show(notes_app.core, notes_kit);
       },
       {"score_scroll"}},
      // Three rows, the last one not named yet (its hint shows).
      {"articulations",
       {1, 1},
       [&] {
         auto& draft = notes_app.midi_editor->articulations;
         draft.track = notes_app.engine.session().tracks.back().id;
         draft.rows = davud_ui::panels::midi_editor::ArticulationRows{{"Legato", 24}, {"Staccato", 61}, {"", 62}};
         davud_ui::panels::midi_editor::articulations_window(davud_ui::frame::midi_editor_host(notes_app), notes_kit);
       },
       {"Articulations: Keys"}},
  };
  nlohmann::json geometry = nlohmann::json::object();
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    for (const View& view : views) {
      davud_test::offscreen::Picture picture;
      for (int i = 0; i < 6; ++i) picture = frame(window, view.draw, view.size);
      for (const auto& part : view.parts) geometry[light ? "light" : "dark"][view.name][part] = rect_of(part);
      if (view.name == "articulations") {
        for (const auto& [label, r] : notes_app.midi_editor->articulations.drawn) {
          geometry[light ? "light" : "dark"][view.name]["controls"][label] = {r.left, r.top, r.right, r.bottom};
        }
      }
      if (!davud_test::offscreen::write_ppm(dir / (view.name + (light ? "-light.ppm" : "-dark.ppm")), picture)) return 1;
    }
  }
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace panels_shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: panels_shots DIR\n";
    return 2;
  }
  return panels_shots::shots(argv[1]);
}
