// Every dialog kind that has a form, drawn by the dialog host on a real
// window (GLFW + OpenGL under Xvfb in the tests) in the light and the dark
// theme, each written as the picture of its window alone together with the
// window's place and the controls it announced.
//
//   dialog_shots DIR   writes DIR/<kind>-<theme>.ppm and DIR/geometry.json
//
// A new kind is one line in `kinds()`.

#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/imgui/windows.h"
#include "davud/ui/dialogs/host.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/sound_app.h"
#include "support/offscreen_shots.h"

namespace dialog_shots {

namespace dl = davud_ui::dialogs;
namespace hosts = davud_ui::frame;
using davud_model::ClipId;
using davud_model::TrackId;

// Draws one dialog after another in a real window and saves how it looks and where its parts lie.
// `main` passes the folder to `shots`, which opens the window, seeds one app and goes through
// `kinds()` once for each theme. For every kind it puts a ready-made dialog into `pending`, draws
// until the layout is steady, writes the picture and notes the geometry, then clears the dialog
// before the next. The one app and ImGui context serve the whole run, so what a dialog leaves
// behind has to be cleared. The geometry goes to disk in one piece after the last picture.
constexpr int kWidth = 1000;
constexpr int kHeight = 760;

struct Kind {
  // Also the file name and the key in the geometry, so it has to be unique: a second kind with the
  // same name would overwrite the picture and add its controls to the first one's list.
  const char* name;  // the picture's name
  std::function<dl::Dialog()> make;
};

// The dialogs pictured, each with a fixed state.
std::vector<Kind> kinds() {
  using davud_time::format::TimeFormat;
  // The state is written out in each entry, so the pictures don't depend on what an earlier dialog
  // was left with. The last two entries use the same form and differ in the command it holds.
  return {
      {"new_tracks", []() -> dl::Dialog { return dl::Dialog{dl::new_tracks::NewTracks{}}; }},
      {"new_session", []() -> dl::Dialog { return dl::Dialog{dl::NewSession{}}; }},
      {"rename_track", []() -> dl::Dialog { return dl::Dialog{dl::RenameTrack{"Drums", TrackId{502}}}; }},
      {"rename_clip", []() -> dl::Dialog { return dl::Dialog{dl::RenameClip{"Kick", ClipId{503}}}; }},
      {"rename_marker", []() -> dl::Dialog { return dl::Dialog{dl::RenameMarker{"Verse", 1}}; }},
      {"new_bus", []() -> dl::Dialog { return dl::Dialog{dl::NewBus{"Master", {TrackId{502}}}}; }},
      {"clear_clips",
       []() -> dl::Dialog { return dl::Dialog{dl::ClearClips{{ClipId{503}}, {}, "Remove 1 clip from the project?"}}; }},
      {"remove_unused", []() -> dl::Dialog { return dl::Dialog{dl::RemoveUnused{{"Kick.wav", "Snare take 2.wav"}, 1}}; }},
      {"path", []() -> dl::Dialog { return dl::Dialog{dl::PathPrompt{"file.export_midi", "Export MIDI", "/tmp/Song.mid"}}; }},
      {"number", []() -> dl::Dialog { return dl::Dialog{dl::NumberPrompt{"event.quantize", "Quantize strength", "strength", "%", 100.0}}; }},
      {"tempo_change", []() -> dl::Dialog { return dl::Dialog{dl::TempoChange{96000, 96.5}}; }},
      {"fades", []() -> dl::Dialog { return dl::Dialog{dl::Fades{}}; }},
      {"remove_silence_rename", []() -> dl::Dialog { return dl::Dialog{dl::RemoveSilenceRename{{"Take", "", 1, 2}, {}}}; }},
      {"auto_rename", []() -> dl::Dialog { return dl::Dialog{dl::AutoRename{{ClipId{503}}, {"Kick", "a", 1, 0}}}; }},
      {"group",
       []() -> dl::Dialog {
         return dl::Dialog{dl::GroupForm{std::nullopt,
                                         "Group 1",
                                         {{"Keys", TrackId{500}, true}, {"Drums", TrackId{502}, false}},
                                         1,
                                         true,
                                         false}};
       }},
      {"score_setup", []() -> dl::Dialog { return dl::Dialog{dl::ScoreSetupForm{{"Song", "A. Writer", 4, true}}}; }},
      {"click_count_in",
       []() -> dl::Dialog { return dl::Dialog{dl::ClickCountIn{-6.0, 84.0, 72.0, 2, true, false, false, true}}; }},
      {"clip_looping",
       []() -> dl::Dialog {
         // The typed text, the opening text and the opening length all say 192000, counted in
         // samples, so they have to be changed together.
         dl::ClipLooping loop;
         loop.length_text = "192000";
         loop.opening_text = loop.length_text;
         loop.opening_length = 192000;
         loop.length_format = TimeFormat::Samples;
         loop.loop_mode = 1;
         return dl::Dialog{loop};
       }},
      {"bounce", []() -> dl::Dialog { return dl::Dialog{dl::Bounce{"/tmp/Song mix.wav"}}; }},
      {"project_format", []() -> dl::Dialog { return dl::Dialog{dl::ProjectFormat{"Song", "30", "24"}}; }},
      {"remove_silence", []() -> dl::Dialog { return dl::Dialog{dl::RemoveSilence{}}; }},
      {"move_in_time", []() -> dl::Dialog { return dl::Dialog{dl::MoveInTime{}}; }},
      {"save_changes", []() -> dl::Dialog { return dl::Dialog{dl::SaveChanges{{"session.close", {}}}}; }},
      {"revert", []() -> dl::Dialog { return dl::Dialog{dl::SaveChanges{{"session.revert", {}}}}; }},
  };
}

davud_test::offscreen::Picture frame(davud_test::offscreen::Window& window, davud_ui::SoundApp& app) {
  return window.frame([&] { dl::show(app.core, hosts::dialogs_host(app)); });
}

// Two tracks, a selected clip on the second, and a named project.
void seed(davud_ui::SoundApp& app) {
  using namespace davud_model;
  // The session is filled directly, without commands. The ids 500, 502 and 503 are the ones that
  // the entries of `kinds()` name, so the two places must be kept in step.
  auto& session = app.engine.session_mut();
  session.name = "Song";
  auto keys = track::Track::create(TrackId{500}, "Keys", track::TrackKind::Midi, {}, {218, 136, 85});
  auto drums = track::Track::create(TrackId{502}, "Drums", track::TrackKind::Audio, {}, {98, 120, 211});
  drums.clipsets[0].clips.push_back(clip::Clip::audio(ClipId{503}, "Kick", SourceId{1}, 0, 48000, 48000));
  session.tracks.push_back(keys);
  session.tracks.push_back(drums);
  session.edit.selected_clips = {ClipId{503}};
}

// Returns 0 when everything was written, 1 when a picture could not be written, and 2 when no
// window could be opened. `main` hands this on as the exit code and uses 2 for a wrong call as
// well.
int shots(const std::filesystem::path& dir) {
  davud_test::offscreen::Window window("dialogs", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  // A caret that blinks would make two pictures of one state differ.
  ImGui::GetIO().ConfigInputTextCursorBlink = false;
  // A pointer over a control would draw it highlighted, and the picture would then depend on where
  // the pointer happened to be.
  window.keep_pointer_away(true);
  std::filesystem::create_directories(dir);
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  seed(app);
  auto& kit = davud_ui::docking::kit_context(app.core);
  nlohmann::json geometry = nlohmann::json::object();
  for (bool light : {true, false}) {
    // The theme is applied to the current ImGui context, so the window has to be open by now.
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    for (const Kind& kind : kinds()) {
      app.dialogs->pending = kind.make();
      const std::string name = kind.name;
      davud_test::offscreen::Picture picture;
      // A dialog window finds its size and place over its first frames, so twelve are drawn and
      // only the picture of the last one is kept.
      for (int i = 0; i < 12; ++i) picture = frame(window, app);
      nlohmann::json& place = geometry[light ? "light" : "dark"][name];
      // Read after the frames: a dialog that closed itself while it was drawn is recorded as null,
      // not under the name it was asked for.
      place["pending"] = app.dialogs->open_name() ? nlohmann::json(std::string(*app.dialogs->open_name())) : nullptr;
      for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(*ImGui::GetCurrentContext())) {
        // The name of an ImGui child window contains its parent's, so a child would match
        // ###dialog_ too and could overwrite the dialog's own place.
        const bool top = (w.flags & ImGuiWindowFlags_ChildWindow) == 0;
        if (top && w.active && !w.hidden && std::string_view(w.name).find("###dialog_") != std::string_view::npos) {
          place["window"] = {w.pos.x, w.pos.y, w.size.x, w.size.y};
          place["title_bar"] = w.title_bar_height;
          place["padding"] = {w.padding.x, w.padding.y};
        }
      }
      for (const auto& node : kit.access().nodes()) {
        // The list comes into being with its first entry, so a dialog that announces no controls
        // has no "controls" key at all.
        place["controls"].push_back({{"label", node.label},
                                     {"rect", {node.rect.left, node.rect.top, node.rect.right, node.rect.bottom}},
                                     {"enabled", node.enabled}});
      }
      const std::string file = name + (light ? "-light.ppm" : "-dark.ppm");
      // Leaving here also means that geometry.json isn't written.
      if (!davud_test::offscreen::write_ppm(dir / file, picture)) return 1;
      app.dialogs->pending.reset();
      // One frame without a dialog lets the host see that this one is gone before the next is put
      // in its place.
      frame(window, app);
    }
  }
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace dialog_shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dialog_shots DIR\n";
    return 2;
  }
  return dialog_shots::shots(argv[1]);
}
