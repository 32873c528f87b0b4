#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_null.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/ui/keymap/keymap.h"
#include "davud/ui/frame/menu_bar.h"
#include "davud/ui/menus/menu_node.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/menus/tree.h"
#include "davud/ui/palette/palette.h"
#include "davud/ui/frame/shortcut_keys.h"
#include "davud/ui/sound_app.h"

namespace menus_bench_detail {

constexpr double kBudgetMs = 1.0;
constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;

void report(benchmark::State& state) { state.counters["budget_ms"] = kBudgetMs; }

class Headless {
 public:
  Headless() : context_(ImGui::CreateContext()) {
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplNull_Init();
  }
  ~Headless() {
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(context_);
  }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

 private:
  ImGuiContext* context_;
};

// One full-HD frame; `input` queues the user's events before the toolkit takes them.
void frame(const std::function<void()>& draw, const std::function<void(ImGuiIO&)>& input = {}) {
  ImGui_ImplNull_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(kWidth, kHeight);
  if (input) input(io);
  ImGui::NewFrame();
  draw();
  ImGui::Render();
}

// Moves the pointer onto (x, y) and clicks there; the pointer stays, so an
// opened bar menu stays open in the frames that follow.
void click_at(float x, float y, const std::function<void()>& draw) {
  frame(draw, [=](ImGuiIO& io) { io.AddMousePosEvent(x, y); });
  frame(draw, [](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
  frame(draw, [](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  for (int i = 0; i < 3; ++i) frame(draw);  // fonts and the open menu settle
}

// The top-level menu with the most entries.
davud_ui::menus::MenuNode largest_menu() {
  auto tree = davud_ui::menus::tree();
  return *std::ranges::max_element(tree, {}, [](const auto& node) { return node.children.size(); });
}

std::optional<std::array<float, 4>> drawn_at(const davud_ui::SoundApp& app, std::string_view path) {
  for (const auto& [drawn, where] : app.menus->drawn) {
    if (drawn == path) return where;
  }
  return std::nullopt;
}

// The program's bar with its largest menu open: every frame rebuilds the
// menu tree and looks up each item's command, state and chord.
void BM_MenuBarFrame_LargestMenuOpen(benchmark::State& state) {
  Headless headless;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  app.system_fonts = false;
  const auto menu = largest_menu();
  const auto draw = [&] { davud_ui::menus::menu_bar(app, kWidth); };
  frame(draw);
  const auto button = drawn_at(app, menu.path);
  if (!button) return state.SkipWithError("the menu's button was not drawn");
  click_at((*button)[0] + (*button)[2] / 2, (*button)[1] + (*button)[3] / 2, draw);
  if (!drawn_at(app, menu.children.front().path)) return state.SkipWithError("the menu did not open");
  for (auto _ : state) frame(draw);
  report(state);
  state.counters["items"] = static_cast<double>(menu.children.size());
}
BENCHMARK(BM_MenuBarFrame_LargestMenuOpen)->Unit(benchmark::kMicrosecond);

// Peer: Dear ImGui alone drawing the same bar window, the same top-level
// menus and the same open menu's labels as plain items.
void BM_BareImGuiMenuBarFrame(benchmark::State& state) {
  Headless headless;
  const auto tree = davud_ui::menus::tree();
  const auto menu = largest_menu();
  ImVec2 button_min;
  ImVec2 button_max;
  bool opened = false;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, davud_ui::menus::kBarHeight));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_MenuBar;
    if (ImGui::Begin("bare_bar", nullptr, kFlags) && ImGui::BeginMenuBar()) {
      if (ImGui::BeginMenu("DAVUD STUDIO")) ImGui::EndMenu();
      for (const auto& top : tree) {
        const bool open = ImGui::BeginMenu(top.label.c_str());
        if (top.path == menu.path) {
          button_min = ImGui::GetItemRectMin();
          button_max = ImGui::GetItemRectMax();
          opened = open;
        }
        if (!open) continue;
        for (const auto& item : top.children) {
          if (item.children.empty()) {
            ImGui::MenuItem(item.label.c_str());
          } else if (ImGui::BeginMenu(item.label.c_str())) {
            ImGui::EndMenu();
          }
        }
        ImGui::EndMenu();
      }
      ImGui::TextUnformatted("Untitled - Timeline");
      ImGui::EndMenuBar();
    }
    ImGui::End();
  };
  frame(draw);
  click_at((button_min.x + button_max.x) / 2, (button_min.y + button_max.y) / 2, draw);
  if (!opened) return state.SkipWithError("the menu did not open");
  for (auto _ : state) frame(draw);
  report(state);
  state.counters["items"] = static_cast<double>(menu.children.size());
}
BENCHMARK(BM_BareImGuiMenuBarFrame)->Unit(benchmark::kMicrosecond);

// What the open palette does each frame for a one-letter query: list every
// command with its path and chord, score each and keep the best.
void BM_PaletteRankOneLetter(benchmark::State& state) {
  std::size_t shown = 0;
  for (auto _ : state) {
    auto ranked = davud_ui::palette::rank(davud_ui::palette::entries(), "e");
    shown = ranked.size();
    benchmark::DoNotOptimize(ranked.data());
  }
  report(state);
  state.counters["commands"] = static_cast<double>(davud_ui::palette::entries().size());
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_PaletteRankOneLetter)->Unit(benchmark::kMicrosecond);

// Peer: a copy of the same command names put in order with std::sort.
void BM_StdSortCommandNames(benchmark::State& state) {
  std::vector<std::string> names;
  for (const auto& entry : davud_ui::palette::entries()) names.push_back(entry.label);
  for (auto _ : state) {
    auto sorted = names;
    std::sort(sorted.begin(), sorted.end());
    benchmark::DoNotOptimize(sorted.data());
  }
  report(state);
  state.counters["commands"] = static_cast<double>(names.size());
}
BENCHMARK(BM_StdSortCommandNames)->Unit(benchmark::kMicrosecond);

// A key no command, fixed key or own chord takes: Ctrl+Alt+Shift+F19.
davud_ui::shortcuts::Press unclaimed_press() {
  davud_ui::shortcuts::Press press;
  press.key = davud_ui::shortcuts::Key::F19;
  press.modifiers.ctrl = press.modifiers.alt = press.modifiers.shift = press.modifiers.command = true;
  return press;
}

davud_ui::keymap::Keymap flavour_of(const benchmark::State& state) {
  return static_cast<davud_ui::keymap::Keymap>(state.range(0));
}

// The press offered to every claimant in turn under one key map (0 the
// default, 1 and 2 the others), none of which takes it.
void BM_UnclaimedKeyPress(benchmark::State& state) {
  Headless headless;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::keymap::set_active(flavour_of(state));
  davud_ui::keymap::set_own(nullptr);
  const auto press = unclaimed_press();
  if (davud_ui::shortcuts::handle_press(app, press, false)) return state.SkipWithError("the press was claimed");
  for (auto _ : state) benchmark::DoNotOptimize(davud_ui::shortcuts::handle_press(app, press, false));
  report(state);
  state.SetLabel(std::string(davud_ui::keymap::word(flavour_of(state))));
  davud_ui::keymap::set_active(davud_ui::keymap::Keymap::Reaper);
}
BENCHMARK(BM_UnclaimedKeyPress)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Peer: the press's chord text looked for among every chord in effect under
// the same key map (each command's, as the palette lists them).
void BM_FindChordAmongChordsInEffect(benchmark::State& state) {
  davud_ui::keymap::set_active(flavour_of(state));
  davud_ui::keymap::set_own(nullptr);
  std::vector<std::string> chords;
  for (const auto& entry : davud_ui::palette::entries()) {
    if (!entry.chord.empty()) chords.push_back(entry.chord);
  }
  const std::string chord = "Cmd+Alt+Shift+F19";
  for (auto _ : state) benchmark::DoNotOptimize(std::ranges::find(chords, chord));
  report(state);
  state.counters["chords"] = static_cast<double>(chords.size());
  state.SetLabel(std::string(davud_ui::keymap::word(flavour_of(state))));
  davud_ui::keymap::set_active(davud_ui::keymap::Keymap::Reaper);
}
BENCHMARK(BM_FindChordAmongChordsInEffect)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace menus_bench_detail
