/*
 * Times whole headless ImGui frames of the kit's docking widget against ImGui's own DockSpace over
 * the same three layout trees, then the widget alone with a tab being dragged. The layout builders
 * return model trees; run_widget and run_drag pass them to show_content, while run_dockspace has
 * build_peer mirror them as dock nodes on its first frame. Each run owns a fresh Headless, whose
 * frame() wraps the given UI callback in one host window, and draws at least one frame before its
 * timed loop so that first-time setup stays out of the result.
 */
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_null.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "davud/kit/docking/show.h"
#include "davud/kit/imgui/dock_builder.h"
#include "davud/kit/imgui/items.h"
#include "docking/render/renderer/definitions.h"

namespace dock_view_bench_detail {

namespace dm = davud_kit::docking::model;
namespace ds = davud_kit::docking::surface;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;
using Panel = std::uint16_t;

// Labels and body text match what the DockSpace peer shows, so both sides carry the same content
// and differ in the docking work.
class Content : public ds::DockContent<Panel> {
public:
  void body(davud_kit::ui::Region&, const Panel& panel) override { ImGui::Text("panel %u", panel); }
  std::string logical_label(const Panel& panel) override { return "Panel " + std::to_string(panel); }
};

// A headless ImGui context, with ImGui's docking on for its DockSpace peer.
class Headless {
public:
  Headless() {
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // Without an ini file ImGui neither loads nor saves settings, so no dock state carries over
    // from one run to the next.
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_DockingEnable;
    ImGui_ImplNull_Init();
    kit_ = std::make_unique<davud_kit::ui::Context>(ctx_);
  }
  ~Headless() {
    // The backend shuts down first because it still needs a live context.
    ImGui_ImplNull_Shutdown();
    ImGui::DestroyContext(ctx_);
  }
  davud_kit::ui::Context& kit() { return *kit_; }
  // The default pointer (-1, -1) lies outside the display, so nothing is hovered unless a caller
  // asks for it.
  void frame(const std::function<void()>& ui, std::pair<float, float> pointer = {-1, -1}, bool held = false) {
    ImGui_ImplNull_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Events are queued ahead of NewFrame, which applies them to this frame.
    io.AddMousePosEvent(pointer.first, pointer.second);
    io.AddMouseButtonEvent(0, held);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ui();
    ImGui::End();
    ImGui::Render();
  }

private:
  ImGuiContext* ctx_;
  std::unique_ptr<davud_kit::ui::Context> kit_;
};

dm::Node<Panel> tabs(std::vector<Panel> p) { return dm::Tabs<Panel>{std::move(p), 0}; }
// Both halves are equal; build_peer also splits at 0.5, and the two must change together for the
// trees to keep the same shape.
dm::Node<Panel> split(SplitAxis axis, dm::Node<Panel> a, dm::Node<Panel> b) {
  return dm::Split<Panel>{axis, SplitSize::ratio(0.5F), std::move(a), std::move(b)};
}

// The program's six panels: canvas beside tracks and clips, MIDI, memory and
// history tabbed below.
dm::Layout<Panel> factory() {
  dm::Layout<Panel> l;
  l.root = split(SplitAxis::Vertical, split(SplitAxis::Horizontal, tabs({0}), tabs({1, 2})), tabs({3, 4, 5}));
  return l;
}

// Halves the id range until at most two panels are left, switching axis at each depth; an odd
// count gives the extra panel to the second half. 4096 panels end as 2048 groups of two, 11 splits
// down.
dm::Node<Panel> balanced(Panel first, std::size_t count, int depth) {
  if (count <= 2) {
    std::vector<Panel> p;
    for (std::size_t i = 0; i < count; ++i) p.push_back(static_cast<Panel>(first + i));
    return tabs(std::move(p));
  }
  const std::size_t half = count / 2;
  return split(depth % 2 ? SplitAxis::Vertical : SplitAxis::Horizontal, balanced(first, half, depth + 1),
               balanced(static_cast<Panel>(first + half), count - half, depth + 1));
}

dm::Layout<Panel> tree4096() {
  dm::Layout<Panel> l;
  l.root = balanced(0, 4096, 0);
  return l;
}

// Built from the inside out: panel 64 is the innermost group and each step wraps it in one more
// split, with panel 0 outermost. That makes 64 nested splits and 65 panels.
dm::Layout<Panel> chain64() {
  dm::Node<Panel> node = tabs({64});
  for (int i = 63; i >= 0; --i) {
    node = split(i % 2 ? SplitAxis::Vertical : SplitAxis::Horizontal, tabs({static_cast<Panel>(i)}), std::move(node));
  }
  dm::Layout<Panel> l;
  l.root = std::move(node);
  return l;
}

void run_widget(benchmark::State& state, const dm::Layout<Panel>& layout) {
  Headless h;
  Content content;
  const auto style = ds::DockStyle::from_visuals({});
  ds::DockArea<Panel> area;
  area.id = davud_kit::ui::derive(0, "davud-docking");
  auto ui = [&] { benchmark::DoNotOptimize(ds::show_content(area, h.kit(), layout, style, content)); };
  // This untimed frame fills the state that area and the context keep between frames.
  h.frame(ui);
  for (auto _ : state) h.frame(ui);
  state.counters["panels"] = static_cast<double>(dm::panels(layout).size());
}

// ImGui's own docking: one window per tab group, docked into a DockSpace
// node tree of the same shape.
struct Peer {
  // Holds one entry per panel, each with a single id; panels of one group share a dock node
  // instead of a window.
  std::vector<std::pair<std::string, std::vector<Panel>>> windows;
};

// Walks the model and the dock nodes together: a split divides node into a and b, and the first
// child goes left or up. A node that is not a split must be a Tabs, since the cast below is
// dereferenced unchecked.
void build_peer(ImGuiID node, const dm::Node<Panel>& n, Peer& peer) {
  if (const auto* s = n.as<dm::Split<Panel>>()) {
    ImGuiID a = 0;
    ImGuiID b = 0;
    davud_kit::imgui::split_dock_node(node, s->axis == SplitAxis::Horizontal ? ImGuiDir_Left : ImGuiDir_Up, 0.5F, &a, &b);
    build_peer(a, *s->first, peer);
    build_peer(b, *s->second, peer);
    return;
  }
  const auto& t = *n.as<dm::Tabs<Panel>>();
  for (Panel p : t.panels) {
    std::string name = "Panel " + std::to_string(p);
    // ImGui identifies a window by its name, so this string must equal the one later passed to
    // Begin.
    davud_kit::imgui::dock_window(name.c_str(), node);
    peer.windows.push_back({name, {p}});
  }
}

void run_dockspace(benchmark::State& state, const dm::Layout<Panel>& layout) {
  Headless h;
  Peer peer;
  const ImGuiID dock = davud_kit::imgui::hash_text("peer-dockspace", 0);
  bool built = false;
  auto ui = [&] {
    ImGui::DockSpace(dock, ImVec2(0, 0));
    // The tree is built inside a frame, when the viewport size is known, and just once, so the
    // timed frames reuse it.
    if (!built) {
      davud_kit::imgui::start_dockspace(dock, ImGui::GetMainViewport()->Size);
      build_peer(dock, *layout.root, peer);
      davud_kit::imgui::finish_dockspace(dock);
      built = true;
    }
    for (const auto& [name, panels] : peer.windows) {
      // Begin returns false for a tab hidden behind another, which skips its text, yet End must
      // still be called.
      if (ImGui::Begin(name.c_str())) ImGui::Text("panel %u", panels.front());
      ImGui::End();
    }
  };
  // The first frame builds the nodes and the second runs with them in place, before timing starts.
  h.frame(ui);
  h.frame(ui);
  for (auto _ : state) h.frame(ui);
  // Gives 6, 4096 and 65 for the three layouts.
  state.counters["panels"] = static_cast<double>(peer.windows.size());
}

void BM_ShowContent_Factory(benchmark::State& s) { run_widget(s, factory()); }
void BM_DockSpace_Factory(benchmark::State& s) { run_dockspace(s, factory()); }
void BM_ShowContent_Tree4096(benchmark::State& s) { run_widget(s, tree4096()); }
void BM_DockSpace_Tree4096(benchmark::State& s) { run_dockspace(s, tree4096()); }
void BM_ShowContent_Chain64(benchmark::State& s) { run_widget(s, chain64()); }
void BM_DockSpace_Chain64(benchmark::State& s) { run_dockspace(s, chain64()); }

// A tab held over another group: every frame resolves the drop, tests the
// move on a copy of the layout and paints the preview.
void run_drag(benchmark::State& state, const dm::Layout<Panel>& layout, Panel dragged) {
  Headless h;
  Content content;
  const auto style = ds::DockStyle::from_visuals({});
  ds::DockArea<Panel> area;
  area.id = davud_kit::ui::derive(0, "davud-docking");
  auto ui = [&] { benchmark::DoNotOptimize(ds::show_content(area, h.kit(), layout, style, content)); };
  // On a display 1080 high, y = 800 falls in the lower half, where factory() puts panels 3, 4 and
  // 5, while the dragged panel 1 starts in the upper half.
  const std::pair<float, float> over{1400, 800};
  // The button goes down here, so the timed frames see it held rather than newly pressed.
  h.frame(ui, over, true);
  for (auto _ : state) {
    // Starting the drag again before each frame keeps one in progress whatever the last frame did
    // with it; its cost is part of the timing.
    ds::begin_drag(h.kit(), area.id, dragged, {0, 0, 100, 26});
    h.frame(ui, over, true);
  }
}

void BM_TabDrag_Factory(benchmark::State& s) { run_drag(s, factory(), 1); }
// In this tree panel 1 shares the first group with panel 0.
void BM_TabDrag_Tree4096(benchmark::State& s) { run_drag(s, tree4096(), 1); }

}  // namespace dock_view_bench_detail
using namespace dock_view_bench_detail;

// The benchmark's panel ids are drawn by a renderer compiled here.
template class davud_kit::docking::render::Renderer<std::uint16_t>;

BENCHMARK(BM_ShowContent_Factory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DockSpace_Factory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowContent_Tree4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DockSpace_Tree4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowContent_Chain64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DockSpace_Chain64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TabDrag_Factory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TabDrag_Tree4096)->Unit(benchmark::kMillisecond);
