// The Controllers page of the Settings window and the MIDI window on a real
// window (GLFW + OpenGL under Xvfb in the tests), written as pictures in the
// light and the dark theme with the places of the controls they announced.
// The page is drawn twice: with a surface's set-up open, and scrolled to
// MIDI learn with a caught message, the learned bindings and the options.
//
//   controllers_shots DIR   writes DIR/<shot>-<theme>.ppm and DIR/geometry.json

#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/imgui/windows.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/midi_setup/window.h"
#include "davud/ui/settings/controllers_page.h"
#include "davud/ui/frame/hosts_settings.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/surface/desk.h"
#include "davud/ui/records/surface/learn.h"
#include "support/offscreen_shots.h"

namespace controllers_shots {

constexpr int kWidth = 640;
constexpr int kHeight = 960;
// The seeded times are offsets from this fixed moment, so their ages do not depend on when the
// program runs.
constexpr double kNow = 100.0;

// Takes the place of real MIDI ports so that no device is needed. It lists no ports; the names
// seen in the pictures are written into the desk by seed().
class Ports final : public davud_ui::services::MidiPorts {
public:
  std::vector<std::string> inputs() override { return {}; }
  // Answers with the names it was asked for, as if each had been opened. The callback is dropped,
  // so no message arrives this way.
  std::vector<std::string> listen(const std::vector<std::string>& names, davud_ui::services::MidiCallback) override {
    return names;
  }
  std::vector<std::string> outputs() override { return {}; }
  bool send(const std::string&, std::span<const std::uint8_t>) override { return false; }
};

namespace learn = davud_ui::surface::learn;

// A Mackie Control with its set-up open that just spoke, a HUI switched off,
// a found extender, two learned bindings and a caught control change.
void seed(davud_ui::SoundApp& app) {
  // Live values are set on the desk itself, while the preferences go into the app's state as JSON
  // further down.
  auto& desk = *app.desk;
  desk.inputs = {"MCU Pro In", "X-Touch Ext In", "HUI In", "Knobs"};
  desk.station.live.outputs = {"MCU Pro Out", "HUI Out", "Knobs Out"};
  desk.now = kNow;
  // The message lies 0.05 before `now`, which makes the first device the one that has just spoken.
  desk.station.live.heard = {{"MCU Pro In", "CC 16", kNow - 0.05}};
  davud_ui::surface::Prefs prefs;
  davud_ui::surface::Device mackie;
  mackie.input = "MCU Pro In";
  mackie.output = "MCU Pro Out";
  mackie.keys["f1"] = "play";
  davud_ui::surface::Device hui;
  hui.kind = davud_ui::surface::Kind::Hui;
  hui.input = "HUI In";
  hui.on = false;
  prefs.devices = {mackie, hui};
  // A binding lists its port, the message, how the value is read, the action and its target, in
  // that order. Both come from "Knobs", which is not one of the two devices above.
  prefs.bindings = {{"Knobs", {learn::MsgKind::Cc, 0, 7}, learn::Reads::Absolute, "volume", {learn::TargetOn::Place, 0}, 0},
                    {"Knobs", {learn::MsgKind::Note, 9, 36}, learn::Reads::Press, "play", {}, 0}};
  prefs.answer_on["Knobs"] = "Knobs Out";
  app.state.controllers = davud_ui::surface::to_json(prefs);
  auto& learning = desk.station.live.learning;
  learning.caught_port = "Knobs";
  learning.caught_msg = {learn::MsgKind::Cc, 0, 21};
  // Read as a seven-bit two's complement number, 127 is 127 - 128 = -1, a single step down, which
  // suits the RelativeTwos reading set below.
  learning.caught_raw = 127;
  learning.pending.port = "Knobs";
  // Copied from the caught message, so caught_msg has to be filled in first.
  learning.pending.msg = learning.caught_msg;
  learning.pending.reads = learn::Reads::RelativeTwos;
  learning.pending.action = "send";
  learning.pending.slot = 1;
  // By the MIDI standard this is a note on for key 60 with velocity 100, and the next is
  // controller 1 at value 64, both on the first channel.
  const std::vector<std::uint8_t> note{0x90, 60, 100};
  const std::vector<std::uint8_t> cc{0xB0, 1, 64};
  for (int i = 0; i < 10; ++i) {
    // The port alternates between "Pads" and "Keys", and every third message is the controller: i
    // = 0, 3, 6 and 9. The times run from 99 back to 90.
    desk.log.push_front({i % 2 ? "Keys" : "Pads", davud_ui::midi_in::Said::of(i % 3 ? note : cc), kNow - 1.0 - i});
  }
  desk.log.push_front({"Keys", davud_ui::midi_in::Said::of(note), kNow});
}

// The page in a window of the Settings body's width, from `scroll` down.
void page_frame(davud_ui::SoundApp& app, float scroll) {
  // Position and size are set before Begin because ImGui applies them to the next window that is
  // begun.
  ImGui::SetNextWindowPos(ImVec2(10, 10));
  ImGui::SetNextWindowSize(ImVec2(kWidth - 20, kHeight - 20));
  ImGui::Begin("Controllers", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  // ImGui applies a scroll request when the window is next begun, so the first frame of a shot may
  // still show the former place.
  ImGui::SetScrollY(scroll);
  davud_ui::surface::page::section(app.core, davud_ui::frame::controllers_page(app),
                                   davud_ui::docking::kit_context(app.core));
  ImGui::End();
}

struct Shot {
  std::string name;
  std::function<void()> draw;
};

// Returns 0 when all pictures and the geometry are written, 1 when a picture could not be written
// and 2 without a window system.
int shots(const std::filesystem::path& dir) {
  davud_test::offscreen::Window window("controllers", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  std::filesystem::create_directories(dir);
  davud_ui::services::Services services;
  // The ports are put in before the services move into the app, since the MIDI window is told
  // whether services.midi is set.
  services.midi = std::make_unique<Ports>();
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, std::move(services)};
  app.engine.ensure_master();
  (void)app.run("track.new", nlohmann::ordered_json{{"kind", "audio"}, {"name", "Kick"}});
  seed(app);
  auto& kit = davud_ui::docking::kit_context(app.core);
  // The closures hold references to `app` and `kit`, so the list must stay within this function.
  // Each one sets the state it depends on every time it draws, because the shots follow one
  // another on one app and are taken again for the second theme.
  const std::vector<Shot> shots = {
      {"setup",
       [&] {
         // Index 0 is the first seeded device, the Mackie Control; the next shot resets this so
         // that its set-up is closed.
         app.surface_set_up = 0;
         page_frame(app, 0.0F);
       }},
      {"learn",
       [&] {
         app.surface_set_up.reset();
         page_frame(app, 230.0F);
       }},
      {"midi_window",
       [&] {
         app.state.show_midi_inputs = true;
         app.state.midi_setup_page = "setup";
         davud_ui::midi_in::window(app.core, *app.desk, app.services.midi != nullptr, kit);
       }},
  };
  nlohmann::json geometry = nlohmann::json::object();
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    for (const auto& shot : shots) {
      davud_test::offscreen::Picture picture;
      // Only the last of five frames is kept. The earlier ones give ImGui time to settle sizes and
      // scrolling after the change of shot.
      for (int i = 0; i < 5; ++i) picture = window.frame(shot.draw);
      nlohmann::json& place = geometry[light ? "light" : "dark"][shot.name];
      place["controls"] = nlohmann::json::array();
      // The controls are read after the last frame, so their rectangles belong to the picture that
      // is written.
      for (const auto& node : kit.access().nodes()) {
        place["controls"].push_back({{"label", node.label},
                                     {"role", static_cast<int>(node.role)},
                                     {"value", node.value},
                                     {"checked", node.checked},
                                     {"rect", {node.rect.left, node.rect.top, node.rect.right, node.rect.bottom}}});
      }
      for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(*ImGui::GetCurrentContext())) {
        // Keeps a visible top-level window whose name starts with "MIDI". The page shots draw a
        // window called "Controllers", which does not match.
        if (w.active && !w.hidden && !w.has_parent && std::string_view(w.name).starts_with("MIDI")) {
          place["window"] = {w.pos.x, w.pos.y, w.size.x, w.size.y};
        }
      }
      place["report"] = davud_ui::surface::page::report(davud_ui::frame::controllers_page(app));
      const std::string file = shot.name + (light ? "-light.ppm" : "-dark.ppm");
      // A failed write ends the run at once, so geometry.json is not written for an incomplete set
      // of pictures.
      if (!davud_test::offscreen::write_ppm(dir / file, picture)) return 1;
    }
  }
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace controllers_shots

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: controllers_shots DIR\n";
    return 2;
  }
  return controllers_shots::shots(argv[1]);
}
