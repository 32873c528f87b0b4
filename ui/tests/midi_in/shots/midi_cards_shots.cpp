// The MIDI input cards on a real window (GLFW + OpenGL under Xvfb in the
// tests): the Settings window's MIDI device part and the MIDI window's two
// pages, with one port sounding and one switched off, written as pictures in
// the light and the dark theme with the places of the controls they announced.
//
//   midi_cards_shots DIR   writes DIR/<page>-<theme>.ppm and DIR/geometry.json

#include <imgui.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/docking/main_area.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/midi_setup/pages.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/frame/surface_desk.h"
#include "support/offscreen_shots.h"

namespace midi_cards_shots {

// The size of the window in pixels. frame() insets the drawn panel by 10 on each side, so the
// cards get 600 by 880.
constexpr int kWidth = 620;
constexpr int kHeight = 900;
// A fixed clock, used both for the frames and for the times in the log, so that the age of a
// message comes out the same on each run.
constexpr double kNow = 100.0;

// Stands in for real MIDI hardware with two named inputs. listen() reports each asked name as
// opened and drops the callback, so nothing arrives through it; shots() fills the log by hand
// instead.
class Ports final : public davud_ui::services::MidiPorts {
public:
  std::vector<std::string> inputs() override { return {"Keys", "Pads"}; }
  std::vector<std::string> listen(const std::vector<std::string>& names, davud_ui::services::MidiCallback) override {
    return names;
  }
  std::vector<std::string> outputs() override { return {}; }
  bool send(const std::string&, std::span<const std::uint8_t>) override { return false; }
};

using Page = std::function<void(davud_ui::SoundApp&, davud_kit::ui::Context&)>;

// Draws one frame and returns its picture. The surface's own frame work runs first with the fixed
// clock, then the page is drawn in a bare window whose place and size are set anew each frame.
davud_test::offscreen::Picture frame(davud_test::offscreen::Window& window, davud_ui::SoundApp& app, Page page) {
  return window.frame([&] {
    davud_ui::surface::frame(app, *app.desk, kNow);
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(kWidth - 20, kHeight - 20));
    ImGui::Begin("MIDI cards", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    page(app, davud_ui::docking::kit_context(app.core));
    ImGui::End();
  });
}

// Returns 0 when all is written, 1 when a picture can't be written and 2 when no window opens, the
// same code main() gives for a wrong call.
int shots(const std::filesystem::path& dir) {
  davud_test::offscreen::Window window("MIDI cards", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_ui::services::Services services;
  // The ports must be in place before the services are moved into the app, since the settings page
  // is told whether a MIDI service exists.
  services.midi = std::make_unique<Ports>();
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, std::move(services)};
  // The "off" list switches Pads off, and "names" maps a port to the name given by the user, here
  // Keys to "Stage piano".
  app.state.midi_in = nlohmann::ordered_json{{"off", {"Pads"}}, {"names", {{"Keys", "Stage piano"}}}};
  // "Keys" played a note just now; "Pads" spoke once before it was switched off.
  const std::vector<std::uint8_t> pads{0x99, 36, 80};
  const std::vector<std::uint8_t> keys{0x90, 60, 100};
  // The newest message belongs at the front of the log, so the older one, five seconds back, is
  // pushed first.
  app.desk->log.push_front({"Pads", davud_ui::midi_in::Said::of(pads), kNow - 5.0});
  app.desk->log.push_front({"Keys", davud_ui::midi_in::Said::of(keys), kNow});
  auto& kit = davud_ui::docking::kit_context(app.core);
  using Kit = davud_kit::ui::Context;
  // Each name serves twice, as the start of the picture's file name and as the key in the
  // geometry.
  const std::vector<std::pair<std::string, Page>> pages = {
      {"settings", [](davud_ui::SoundApp& a,
                      Kit& k) { davud_ui::midi_in::settings_section(a.core, *a.desk, a.services.midi != nullptr, k); }},
      {"setup", [](davud_ui::SoundApp& a, Kit& k) { davud_ui::midi_in::setup_page(a.core, *a.desk, k); }},
      {"inputs", [](davud_ui::SoundApp& a, Kit& k) { davud_ui::midi_in::inputs_page(a.core, *a.desk, k); }}};
  nlohmann::json geometry = nlohmann::json::object();
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    for (const auto& [name, page] : pages) {
      davud_test::offscreen::Picture picture;
      // Only the fourth picture is kept. The earlier frames let a layout that relies on sizes from
      // the frame before settle after a change of page or theme.
      for (int i = 0; i < 4; ++i) picture = frame(window, app, page);
      nlohmann::json& place = geometry[light ? "light" : "dark"][name];
      place["controls"] = nlohmann::json::array();
      // Read straight after the kept frame and before the next page is drawn, so that the places
      // match the picture.
      for (const auto& node : kit.access().nodes()) {
        place["controls"].push_back({{"label", node.label},
                                     {"role", static_cast<int>(node.role)},
                                     {"value", node.value},
                                     {"checked", node.checked},
                                     {"rect", {node.rect.left, node.rect.top, node.rect.right, node.rect.bottom}}});
      }
      const std::string file = name + (light ? "-light.ppm" : "-dark.ppm");
      // Stopping here also leaves geometry.json unwritten, because that file comes after all six
      // pictures, three pages in two themes.
      if (!davud_test::offscreen::write_ppm(dir / file, picture)) return 1;
    }
  }
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace midi_cards_shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: midi_cards_shots DIR\n";
    return 2;
  }
  return midi_cards_shots::shots(argv[1]);
}
