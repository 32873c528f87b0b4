// The Welcome screen (an empty recent list with the demo song, then three
// recent projects), its Feature Tour page and the Share Link window with
// links in every state, drawn on a real window (GLFW + OpenGL under Xvfb in
// the tests) in the light and the dark theme, with the places of what they
// show.
//
//   welcome_shots DIR STAND_IN   writes DIR/<scene>-<theme>.ppm and DIR/geometry.json

#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/imgui/windows.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/hosts_welcome.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/share/links.h"
#include "davud/ui/share/window.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/welcome.h"
#include "fake_window.h"
#include "support/offscreen_shots.h"

namespace welcome_shots {

namespace fs = std::filesystem;
namespace share = davud_ui::share;
namespace welcome = davud_ui::welcome;

constexpr int kWidth = 1280;
constexpr int kHeight = 760;

// A project file dated 5 March 2023 (another year than the clock's).
void dated_file(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "{}";
  const std::chrono::sys_seconds noon{std::chrono::sys_days{std::chrono::year{2023} / 3 / 5} + std::chrono::hours{12}};
  const auto when = std::chrono::file_clock::from_sys(noon);
  fs::last_write_time(path, when);
}

// Polls the links until `done` holds (at most 10 s).
template <class Done>
bool settle(share::Shares& shares, Done done) {
  for (int i = 0; i < 1000; ++i) {
    shares.poll({});
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Five links, newest first: waiting for its ticket, sending, received once,
// stopped, failed.
bool seed_links(davud_ui::SoundApp& app, const fs::path& dir, const fs::path& stand_in) {
  app.shares = std::make_unique<share::Shares>(stand_in, dir / "shares");
  share::Shares& shares = *app.shares;
  auto start = [&](const char* mode, const char* name) -> std::optional<std::uint64_t> {
    ::setenv("DAVUD_STAND_IN_MODE", mode, 1);
    std::ofstream(dir / name) << "RIFF";
    auto id = shares.start(dir / name, {});
    if (!id) return std::nullopt;
    return *id;
  };
  auto state_of = [&](std::uint64_t id) { return shares.find(id) ? shares.find(id)->state : share::ShareState::Preparing; };
  const auto failed = start("fail", "Demo mix v1.wav");
  const auto stopped = start("ready", "Demo mix v2.wav");
  const auto received = start("receipt", "Final mix.flac");
  const auto sending = start("ready", "Final mix.mp3");
  const auto waiting = start("wait", "Stems.zip");
  if (!failed || !stopped || !received || !sending || !waiting) return false;
  if (!settle(shares, [&] {
        return state_of(*failed) == share::ShareState::Failed && state_of(*stopped) == share::ShareState::Ready &&
               shares.find(*received)->received == 1 && shares.find(*sending)->sending;
      })) {
    return false;
  }
  shares.find(*stopped)->stop(share::Clock::now());
  if (!settle(shares, [&] { return state_of(*stopped) == share::ShareState::Stopped; })) return false;
  shares.open = true;
  return state_of(*waiting) == share::ShareState::Preparing;
}

nlohmann::json window_place(std::string_view prefix) {
  for (const davud_kit::imgui::WindowSummary& w : davud_kit::imgui::windows_of(*ImGui::GetCurrentContext())) {
    if (w.active && !w.hidden && std::string_view(w.name).starts_with(prefix) && !w.has_parent) {
      return {w.pos.x, w.pos.y, w.size.x, w.size.y};
    }
  }
  return nullptr;
}

int shots(const fs::path& dir, const fs::path& stand_in) {
  davud_test::offscreen::Window window("welcome", kWidth, kHeight);
  if (!window.ok()) {
    std::cerr << "no window system\n";
    return 2;
  }
  window.keep_pointer_away(true);
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Recent paths relative to here, so the pictures do not name the build folder.
  fs::current_path(dir);
  // The home folder shown under the name box, and the demo song.
  ::setenv("HOME", "/home/ana", 1);
  dated_file(dir / "Demo" / "Sample.kelx");
  ::setenv("DAVUD_DEMO", (dir / "Demo").c_str(), 1);
  dated_file(dir / "Songs" / "Night Drive.kelx");
  dated_file(dir / "Songs" / "Live at the Hall.kelx");

  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  if (!seed_links(app, dir, stand_in)) {
    std::cerr << "the stand-in helper's links did not reach their states\n";
    return 1;
  }
  app.shares->open = false;
  davud_ui::testing::FakeWindow os_window;
  auto& kit = davud_ui::docking::kit_context(app.core);
  nlohmann::json geometry = nlohmann::json::object();
  struct Scene {
    std::string name;
    std::vector<std::string> recent;
    bool tour = false;
    bool share = false;
  };
  const std::vector<Scene> scenes = {
      {"welcome-empty", {}, false, false},
      {"welcome-recent", {"Songs/Night Drive.kelx", "Songs/Gone.kelx", "Songs/Live at the Hall.kelx"},
       false,
       false},
      {"tour", {}, true, false},
      {"share", {}, false, true},
  };
  for (bool light : {true, false}) {
    davud_ui::theme::apply(*ImGui::GetCurrentContext(), light);
    for (const Scene& scene : scenes) {
      app.state.recent_sessions = scene.recent;
      welcome::Welcome::open(*app.welcome);
      app.welcome->showing = !scene.share;
      if (scene.tour) app.welcome->page = {welcome::WelcomePage::Kind::Tour, 0};
      app.shares->open = scene.share;
      davud_test::offscreen::Picture picture;
      auto draw = [&] {
        return window.frame([&] {
          welcome::show(app.core, davud_ui::frame::welcome_host(app), os_window);
          share::window(app.core, app.shares.get(), kit);
        });
      };
      for (int i = 0; i < 6; ++i) picture = draw();
      // The tour's first frame comes from its own thread.
      for (int i = 0; i < 200 && scene.tour && !app.welcome->player.texture; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        picture = draw();
      }
      if (scene.tour) picture = draw();
      nlohmann::json& place = geometry[light ? "light" : "dark"][scene.name];
      place["window"] = scene.share ? window_place("Share Link") : nlohmann::json{0, 0, kWidth, kHeight};
      place["textured"] = static_cast<bool>(app.welcome->player.texture);
      for (const auto& node : kit.access().nodes()) {
        place["controls"].push_back({{"label", node.label},
                                     {"rect", {node.rect.left, node.rect.top, node.rect.right, node.rect.bottom}},
                                     {"selected", node.selected}});
      }
      if (!davud_test::offscreen::write_ppm(dir / (scene.name + (light ? "-light.ppm" : "-dark.ppm")), picture)) return 1;
    }
  }
  app.welcome->close();
  std::ofstream(dir / "geometry.json") << geometry.dump(2);
  return 0;
}

}  // namespace welcome_shots

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: welcome_shots DIR STAND_IN\n";
    return 2;
  }
  return welcome_shots::shots(std::filesystem::absolute(argv[1]), std::filesystem::absolute(argv[2]));
}
