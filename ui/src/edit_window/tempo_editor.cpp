/*
 * Turns the mouse over the tempo graph into tempo edit commands. Each frame tempo_editor fetches
 * the stroke kept in id memory, builds the graph, extends the stroke from the pointer and draws
 * the result. It then commits the stroke, stores it for the next frame, or looks for a click. The
 * session's tempo map is edited through run_ignored at the end of a drag or on a click, so a drag
 * in progress is just a preview held in TempoStroke.
 */
#include "davud/ui/edit_window/tempo_editor.h"

#include <algorithm>

#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/app_core.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/edit_window/ruler_rows.h"

namespace davud_ui::edit_window::rulers {

namespace {

davud_kit::ui::Id stroke_key() { return davud_kit::ui::derive(0, "tempo_stroke"); }

void run_ignored(AppCore& core, const nlohmann::ordered_json& params) { (void)core.run("event.tempo_edit", params); }

}  // namespace

// A plain click adds a point on empty ground, and alt or a double-click removes the point nearby.
// The other two pairings give no command, so a plain click on a point leaves it alone.
std::optional<nlohmann::ordered_json> tempo_click_command(bool double_click, bool alt,
                                                          std::optional<std::int64_t> near, std::int64_t tick,
                                                          double bpm) {
  if (alt || double_click) {
    if (!near) return std::nullopt;
    return nlohmann::ordered_json{{"remove", {*near}}};
  }
  if (near) return std::nullopt;
  return nlohmann::ordered_json{{"set", {{tick, bpm}}}};
}

void tempo_editor(AppCore& core, ImDrawList& painter, const layout::Rect& timeline, const layout::Rect& row) {
  const auto& session = core.engine.session();
  auto& memory = id_memory(core);
  std::optional<TempoStroke> stroke = memory.get<TempoStroke>(stroke_key());
  // While a stroke runs the scale stays as it was at the press.
  TempoGraph graph{&session, timeline, {timeline.left, row.top, timeline.right, row.bottom},
                   stroke ? stroke->scale : tempo_scale(session.tempo), tempo_step(session)};
  const layout::Rect& g = graph.graph;

  ImGui::SetCursorScreenPos(ImVec2(g.left, g.top));
  // ImGui rejects an invisible button of zero size, hence the minimum of one pixel each way.
  const bool released = ImGui::InvisibleButton("tempo_editor", ImVec2(std::max(g.width(), 1.0F), std::max(g.height(), 1.0F)));
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  const bool deactivated = ImGui::IsItemDeactivated();
  const ImGuiIO& io = ImGui::GetIO();
  std::optional<Point> hover;
  if (ImGui::IsMousePosValid(&io.MousePos)) {
    // Clamping lets a drag that leaves the row go on editing at the graph's edge.
    hover = Point{std::clamp(io.MousePos.x, g.left, g.right), std::clamp(io.MousePos.y, g.top, g.bottom)};
  }
  const bool dragging = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);

  // The drag's start: a point under the press is grabbed, else a pencil stroke begins.
  if (dragging && !stroke) {
    // ImGui reports a drag after the pointer has already travelled, so the grab test uses the
    // press position, not the current one.
    const ImVec2 press = io.MouseClickedPos[0];
    stroke = TempoStroke{};
    stroke->scale = graph.scale;
    stroke->grabbed = graph.near(press.x, press.y);
    if (!stroke->grabbed) {
      const auto [t, b] = graph.at(press.x, press.y);
      extend_stroke(*stroke, graph.step, t, b);
    }
  }
  if (dragging && stroke && hover) {
    const auto [t, b] = graph.at(hover->x, hover->y);
    if (stroke->grabbed) {
      // The point at tick 0 moves in bpm but stays at tick 0.
      stroke->moved_to = std::pair{*stroke->grabbed == 0 ? std::int64_t{0} : t, b};
    } else {
      extend_stroke(*stroke, graph.step, t, b);
    }
  }

  draw_tempo_graph(painter, graph, stroke ? &*stroke : nullptr, hovered || active ? hover : std::nullopt);
  if (hovered || active) {
    const bool grab = (stroke && stroke->grabbed) || (hover && graph.near(hover->x, hover->y));
    ImGui::SetMouseCursor(grab ? ImGuiMouseCursor_Hand : davud_kit::ui::crosshair_cursor());
  }

  if (deactivated && stroke) {
    // The drag ends: one command for the whole stroke.
    if (auto params = stroke_command(*stroke)) run_ignored(core, *params);
    memory.remove<TempoStroke>(stroke_key());
    return;
  }
  // Returning here keeps a running drag away from the click handling below.
  if (dragging && stroke) {
    memory.insert(stroke_key(), *stroke);
    return;
  }
  memory.remove<TempoStroke>(stroke_key());

  // Clicks: the double-click at its second press, a single click at its
  // release when the pointer did not travel.
  const float threshold = io.MouseDragThreshold * io.MouseDragThreshold;
  const bool double_click = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  // ImGui stores the travel squared, so the threshold is squared too. The count of 1 keeps the
  // release of a double-click from adding a point.
  const bool single_click = released && io.MouseDragMaxDistanceSqr[0] <= threshold && io.MouseClickedLastCount[0] == 1;
  if (!(double_click || single_click) || !ImGui::IsMousePosValid(&io.MousePos)) return;
  const auto [t, b] = graph.at(io.MousePos.x, io.MousePos.y);
  if (auto params = tempo_click_command(double_click, io.KeyAlt, graph.near(io.MousePos.x, io.MousePos.y), t, b)) {
    run_ignored(core, *params);
  }
}

}  // namespace davud_ui::edit_window::rulers
