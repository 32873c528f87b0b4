// The brand's screens on a real window (GLFW + OpenGL under Xvfb in the
// tests), in the light and the dark theme: the brand splash frozen by
// DAVUD_SPLASH_AT at 1.2 and at 5 seconds, the start-up card while a scan
// runs, the header bar with each current view, with the audio editor open
// and in a narrow window, and the Software Update window for a stored newer
// release (and its absence for an equal one).
//
//   brand_shots DIR   writes DIR/<name>-<theme>.ppm and DIR/geometry.json

#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/ui/brand/header_bar.h"
#include "davud/ui/brand/pictures.h"
#include "davud/ui/brand/splash.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/updates/in_app.h"
#include "davud/ui/updates/window.h"
#include "support/offscreen_shots.h"

namespace brand_shots {

constexpr int kWidth = 1000;
constexpr int kHeight = 640;

using Picture = davud_test::offscreen::Picture;

// The header bar alone at the top of a plain full-window area `width` wide.
template <class F>
void in_main_window(float width, F&& body) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(width, 120));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  if (ImGui::Begin("##main", nullptr, kFlags)) body();
  ImGui::End();
  ImGui::PopStyleVar();
}

nlohmann::json rect_json(const davud_kit::layout::Rect& r) { return {r.left, r.top, r.width(), r.height()}; }

int shots(const std::filesystem::path& dir) {
  davud_test::offscreen::Window window("brand", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  window.keep_pointer_away(true);
  std::filesystem::create_directories(dir);
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  auto& kit = davud_ui::docking::kit_context(app.core);
  nlohmann::json geometry = nlohmann::json::object();
  auto write = [&](const std::string& name, bool light, const Picture& picture) {
    return davud_test::offscreen::write_ppm(dir / (name + (light ? "-light.ppm" : "-dark.ppm")), picture);
  };
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    nlohmann::json& place = geometry[light ? "light" : "dark"];
    // The brand splash, frozen.
    for (const char* at : {"1.2", "5"}) {
      ::setenv("DAVUD_SPLASH_AT", at, 1);
      davud_ui::brand::request_splash(kit);
      Picture picture;
      for (int i = 0; i < 3; ++i) {
        picture = window.frame([&] { davud_ui::brand::splash(kit, davud_ui::brand::frozen_at(std::getenv("DAVUD_SPLASH_AT"))); });
      }
      place[std::string("splash-") + at] = {{"showing", davud_ui::brand::splash_showing(kit)}};
      if (!write(std::string("splash-") + at, light, picture)) return 1;
    }
    ::unsetenv("DAVUD_SPLASH_AT");
    // The start-up card at 2 seconds while the scan probes its fourth of ten bundles.
    {
      davud_ui::brand::ScanState scan{davud_ui::brand::ScanState::Kind::Scanning, "Synth.vst3", 3, 10, 0};
      const Picture picture = window.frame([&] {
        const auto art = davud_ui::brand::splash_art(kit);
        davud_ui::brand::splash_card(kit, *ImGui::GetForegroundDrawList(), {0, 0, 640, 400}, art.get(), 2.0, 1.0F, scan);
      });
      if (!write("launch-card", light, picture)) return 1;
    }
    // The header bar in its three faces and in a narrow window.
    struct Face {
      const char* name;
      float width;
      bool console;
      bool editor;
    };
    for (const Face face : {Face{"header-timeline", 1000, false, false}, Face{"header-console", 1000, true, false},
                            Face{"header-editor", 1000, false, true}, Face{"header-narrow", 560, false, false}}) {
      app.state.window = face.console ? davud_ui::state::MainWindow::Mix : davud_ui::state::MainWindow::Edit;
      app.state.audio_editor_clip = face.editor ? std::optional<std::uint64_t>(1) : std::nullopt;
      Picture picture;
      for (int i = 0; i < 3; ++i) {
        picture =
            window.frame([&] { in_main_window(face.width, [&] { davud_ui::brand::header_bar(app.core, kit); }); });
      }
      nlohmann::json& bar = place[face.name];
      bar["report"] = davud_ui::brand::header_report(kit, 0, 0);
      bar["width"] = face.width;
      if (!write(face.name, light, picture)) return 1;
    }
    app.state.audio_editor_clip.reset();
    app.state.window = davud_ui::state::MainWindow::Edit;
    // The Software Update window: a stored newer release, then an equal one.
    for (const char* version : {"1.3.0", "1.2.32"}) {
      app.state.updates = nlohmann::ordered_json{
          {"automatic", true},
          {"release",
           {{"version", version},
            {"date", "2026-12-01"},
            {"notes", {{"en", "NEW: Faster start\n- Opens projects in half the time\n- Plug-in scan in the "
                              "background\nFIXED:\n- A crash when a MIDI device went away"}}},
            {"link", "https://dl.davud.audio/free/1.3.0"},
            {"history",
             {{{"version", "1.2.32"}, {"date", "2026-10-20"}, {"notes", {{"en", "IMPROVED: Meters\n- Smoother"}}}}}}}}};
      Picture picture;
      for (int i = 0; i < 4; ++i)
        picture = window.frame(
            [&] { davud_ui::updates::banner(app.core, *app.update_run, app.dialogs->open_name().has_value(), kit); });
      const std::string name = std::string("update-") + (std::string(version) == "1.3.0" ? "newer" : "same");
      place[name] = {{"report", davud_ui::updates::banner_report(kit, 0, 0)}};
      if (!write(name, light, picture)) return 1;
    }
  }
  // The accent bar is a glyph of the brand face.
  ImFont* brand_face = davud_ui::fonts::family_in_atlas("brand-bold");
  geometry["bar_glyph"] = brand_face != nullptr && brand_face->IsGlyphInFont(0xE000);
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace brand_shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: brand_shots DIR\n";
    return 2;
  }
  return brand_shots::shots(argv[1]);
}
