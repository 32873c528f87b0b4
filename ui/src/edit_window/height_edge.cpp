/*
 * Turns a drag on the strip at the bottom of a track header into track height commands, and works
 * out where a dragged header would land among the rows. On press, resize_edge stores the track's
 * height in ImGui's state storage. On later frames it hands that height and the pointer's travel
 * to height_drag_step, which sends a command only when some target track still differs. The
 * reorder functions work on the laid-out rows, which must run from top to bottom.
 */
#include "davud/ui/edit_window/height_edge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include <imgui.h>
#include "davud/kit/imgui/items.h"

namespace davud_ui::edit_window::header {

namespace {

// The position in this list plus one is the number handed to TrackHeight::size, so inserting or
// reordering entries changes what dragged_height returns.
constexpr std::array<float, 7> kPresets = {16, 24, 46, 88, 132, 220, 440};

// |a - b| * 10 truncated: distances compare at a tenth of a point.
std::int64_t tenths(float a, float b) noexcept {
  return static_cast<std::int64_t>(std::trunc(static_cast<double>(std::abs(a - b)) * 10.0));
}

// The height kept in the toolkit's memory while an edge is dragged.
int encoded(const TrackHeight& height) noexcept {
  // The payload takes the low 16 bits and the kind sits above them: kind 1 with payload 88 gives
  // 65624, which decoded splits back into 1 and 88.
  return static_cast<int>(height.kind) * 65536 + static_cast<int>(height.payload);
}
std::optional<TrackHeight> decoded(int value) noexcept {
  // resize_edge reads the storage with -1 as the default, so a negative value means that no height
  // was stored.
  if (value < 0) return std::nullopt;
  const int kind = value / 65536;
  if (kind > static_cast<int>(TrackHeight::Kind::Fit)) return std::nullopt;
  return TrackHeight{static_cast<TrackHeight::Kind>(kind), static_cast<std::uint16_t>(value % 65536)};
}

}  // namespace

layout::Rect height_edge_rect(const layout::Rect& header) noexcept {
  // The strip is 6 points tall, 4 inside the header and 2 below it.
  return layout::Rect{header.left, header.bottom - 4.0F, header.right, header.bottom + 2.0F};
}

// With command the height follows the pointer freely; otherwise it goes to the nearest preset. A
// height of 100 lies 12 from 88 and 32 from 132, so it gives size 4.
TrackHeight dragged_height(float h, bool command) noexcept {
  if (command) return TrackHeight::from_points(h);
  std::size_t best = 0;
  for (std::size_t i = 1; i < kPresets.size(); ++i) {
    // The strict comparison leaves a tie with the smaller preset: 35 is 11 away from both 24 and
    // 46 and stays at 24.
    if (tenths(kPresets[i], h) < tenths(kPresets[best], h)) best = i;
  }
  return TrackHeight::size(static_cast<int>(best) + 1);
}

bool height_drag_step(davud_engine::Engine& engine, TrackId track, std::optional<TrackHeight> start, float press_y,
                      float pointer_y, const tracks::Modifiers& modifiers) {
  // Without this a plain click would snap a freely set height to a preset, for example 100 to 88.
  if (pointer_y == press_y) return false;
  const Session& session = engine.session();
  const auto* dragged = session.track(track);
  float base = 0.0F;
  if (start) {
    // The travel is measured from the press, so it must be added to the height at the press. Added
    // to the current height it would count again on each frame: 46 plus 42 gives 88, and the next
    // frame would reach for 130.
    base = start->points();
  } else if (dragged != nullptr) {
    base = dragged->height.points();
  } else {
    return false;
  }
  const TrackHeight height = dragged_height(base + (pointer_y - press_y), modifiers.command);
  const auto targets = tracks::height_targets(session, modifiers, {track});
  // A target the session doesn't know counts as not there, so the command is still sent.
  const bool all_there = std::all_of(targets.begin(), targets.end(), [&](TrackId id) {
    const auto* t = session.track(id);
    return t != nullptr && t->height == height;
  });
  if (all_there) return false;
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  for (const TrackId id : targets) ids.push_back(id.value);
  (void)engine.execute_merged("track.height", {{"tracks", std::move(ids)}, {"height", height.points()}},
                              "track_height:" + std::to_string(track.value));
  return true;
}

void resize_edge(davud_engine::Engine& engine, TrackId track, const layout::Rect& header) {
  const layout::Rect edge = height_edge_rect(header);
  const davud_kit::layout::Rect sensed{edge.left, edge.top, edge.right, edge.bottom};
  const ImGuiID id = davud_kit::imgui::hash_bytes(&track.value, sizeof track.value, ImGui::GetID("hedge"));
  // The header's plate, keys and meter, drawn after the edge, lie above it.
  if (!davud_kit::imgui::add_item(sensed, id, true)) return;
  bool hovered = false;
  bool held = false;
  davud_kit::imgui::button_behavior(sensed, id, &hovered, &held, davud_kit::imgui::Press::OnRelease, true);
  if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  if (!held) return;
  ImGuiStorage* memory = ImGui::GetStateStorage();
  if (davud_kit::imgui::just_activated()) {
    if (const auto* t = engine.session().track(track)) memory->SetInt(id, encoded(t->height));
  }
  const ImGuiIO& io = ImGui::GetIO();
  // ImGui marks an unknown mouse position with a huge negative value, which would otherwise turn
  // into an enormous travel.
  if (!ImGui::IsMousePosValid(&io.MousePos) || !ImGui::IsMousePosValid(&io.MouseClickedPos[0])) return;
  tracks::Modifiers modifiers;
  modifiers.alt = io.KeyAlt;
  modifiers.ctrl = io.KeyCtrl;
  modifiers.shift = io.KeyShift;
  // Ctrl sets both ctrl and command, so holding it bypasses the presets and also reaches the
  // choice of target tracks.
  modifiers.command = io.KeyCtrl;
  (void)height_drag_step(engine, track, decoded(memory->GetInt(id, -1)), io.MouseClickedPos[0].y, io.MousePos.y,
                         modifiers);
}

// The candidates are the top of each row and the bottom of the last; on a tie the upper line
// stays.
float drop_line_y(const Rows& rows, float py) noexcept {
  if (rows.empty()) return py;
  float best = rows.front().second.top;
  for (const auto& [id, rect] : rows) {
    if (tenths(rect.top, py) < tenths(best, py)) best = rect.top;
  }
  const float last_bottom = rows.back().second.bottom;
  if (tenths(last_bottom, py) < tenths(best, py)) best = last_bottom;
  return best;
}

// The dragged track goes before the first row whose middle lies below the pointer, or to the end
// if there is none. None is returned when it would stay where it is.
std::optional<std::size_t> reorder_target(const Session& session, const Rows& rows, TrackId dragged, float py) {
  const std::size_t count = session.tracks.size();
  std::size_t t = count;
  for (const auto& [id, rect] : rows) {
    if ((rect.top + rect.bottom) / 2.0F > py) {
      t = session.track_index(id).value_or(count);
      break;
    }
  }
  const std::size_t c = session.track_index(dragged).value_or(0);
  // The target counts positions after the dragged track has been taken out. Moving track 0 before
  // track 2 therefore gives 1, and dropping it just below itself gives its own index, which is no
  // move.
  if (c < t) --t;
  if (t == c) return std::nullopt;
  return t;
}

void reorder_release(GestureHost& host, const Rows& rows, TrackId dragged, float py) {
  const auto to = reorder_target(host.engine().session(), rows, dragged, py);
  if (!to) return;
  (void)host.run("track.move", {{"track", dragged.value}, {"to", *to}});
}

}  // namespace davud_ui::edit_window::header
